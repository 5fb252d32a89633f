// A desk's page over a shift: it asks the server for the latest 200 fee records
// every 100 ms and redraws its table, ticks a clock, and every 20 s moves to the
// other of two views (a new page load, as an operator moving between screens).
// Everything is the page's own work; the runner only counts the server's answers.
(function () {
  "use strict";

  const APP = "/" + location.pathname.split("/")[1];
  const params = new URLSearchParams(location.search);
  const VIEW = params.get("view") === "b" ? "b" : "a";
  const POLL_MS = Number(params.get("poll") || 100);
  const MOVE_MS = Number(params.get("move") || 20000);

  function money(n) { return "¥" + n.toFixed(2); }

  function row(r) {
    return "<tr" + (r.refunded ? ' class="refunded"' : "") + "><td>" + r.no + "</td><td>" + r.time +
      "</td><td>" + r.plate + "</td><td>" + r.kind + "</td><td>" + r.items + "</td><td>" + r.pay +
      '</td><td class="money">' + money(r.amount) + "</td></tr>";
  }

  // View a lists the records newest first; view b by amount, largest first.
  function render(records) {
    const shown = VIEW === "a" ? records.slice().reverse()
      : records.slice().sort(function (x, y) { return y.amount - x.amount; });
    document.getElementById("records").innerHTML = shown.map(row).join("");
  }

  let polls = 0;
  async function poll() {
    try {
      const r = await fetch(APP + "/api/fees?count=200", { cache: "no-store" });
      render(await r.json());
      document.getElementById("polls").textContent = String(++polls);
    } catch (e) {
      // The server may be between answers; the next poll tries again.
    }
    setTimeout(poll, POLL_MS);
  }

  function tick() {
    document.getElementById("clock").textContent = new Date().toLocaleTimeString("zh-CN");
  }

  window.addEventListener("load", function () {
    document.getElementById("view").textContent = VIEW === "a" ? "最新收费" : "金额排序";
    tick();
    setInterval(tick, 1000);
    poll();
    const other = new URLSearchParams(params);
    other.set("view", VIEW === "a" ? "b" : "a");
    setTimeout(function () { location.assign(APP + "/shift.html?" + other.toString()); }, MOVE_MS);
  });
})();
