// Soak driver, added by the soak server to the demo's main page and child.html.
// The main page carries out the runner's commands (fetched from
// <app>/api/next?page=ID) and reports to <app>/api/bench; a child page closes
// itself at once with a value for the opener's ref().
//
// Commands:
//   {op: "children", from, count}  opens `count` child windows one after the other
//                                  ("url"), each closing itself with {ref: 1, val: {n}};
//                                  the next opens when ref({n}) has arrived
//   {op: "messages", count}        posts `count` page messages that are no command
//                                  (unknown names and malformed shapes)
//   {op: "max"}                    posts {do:"Max"}: milliseconds until the page sees
//                                  the window resize
(function () {
  "use strict";

  const APP = "/" + location.pathname.split("/")[1];
  const WIN = location.pathname.endsWith("/child.html") ? "child" : "main";
  const PAGE = Math.random().toString(36).slice(2);

  function send(event, value) {
    return fetch(APP + "/api/bench", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ event: event, win: WIN, page: PAGE, value: value === undefined ? null : value }),
      keepalive: true,
    }).catch(function () {});
  }

  function sleep(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }

  async function hostReady() {
    for (let i = 0; i < 500 && typeof window._toSoft !== "function"; i++) await sleep(20);
    return typeof window._toSoft === "function";
  }

  // ref(v) from the shell resolves the child cycle waiting for v.n.
  let waiting = null;
  function ref(v) {
    if (waiting && v && v.n === waiting.n) {
      const w = waiting;
      waiting = null;
      w.resolve();
    }
  }

  function oneChild(n) {
    return new Promise(function (resolve, reject) {
      const timer = setTimeout(function () { reject(new Error("child " + n + ": no ref within 60 s")); }, 60000);
      waiting = { n: n, resolve: function () { clearTimeout(timer); resolve(); } };
      window._toSoft({ do: "url", url: { u: "/child.html?soak=" + n, w: 40, h: 30, t: "循环" + n } });
    });
  }

  async function children(command) {
    for (let i = 0; i < command.count; i++) await oneChild(command.from + i);
    return command.count;
  }

  // Shapes a page might post by mistake: none is a command of the shell.
  const MALFORMED = [
    { do: "soak", soak: { u: "/child.html?no=20260316-0081", w: 90, h: 60 } },
    { do: "max" },
    { do: "", url: { u: "/x" } },
    { do: 12 },
    { do: null },
    { do: ["Max"] },
    { nodo: "Max" },
    "{\"do\":\"Max\"}",
    [1, 2, 3],
    42,
    null,
    { do: "Url", url: "not an object" },
    { do: "CLOSE", close: { ref: 1 } },
    { do: "soak\u0000", soak: "\ud7ff\u4e2d" },
  ];
  (function () {
    let deep = { do: "deep" };
    for (let i = 0; i < 40; i++) deep = { do: "deep", deep: deep };
    MALFORMED.push(deep);
  })();

  async function messages(command) {
    const chunk = 5000;
    for (let sent = 0; sent < command.count; sent += chunk) {
      const n = Math.min(chunk, command.count - sent);
      for (let i = 0; i < n; i++) window._toSoft(MALFORMED[(sent + i) % MALFORMED.length]);
      await sleep(0);  // the page's own work goes on
    }
    return command.count;
  }

  function max() {
    return new Promise(function (resolve, reject) {
      const start = performance.now();
      const timer = setTimeout(function () { reject(new Error("no resize within 20 s")); }, 20000);
      window.addEventListener("resize", function resized() {
        window.removeEventListener("resize", resized);
        clearTimeout(timer);
        resolve(performance.now() - start);
      });
      window._toSoft({ do: "Max" });
    });
  }

  const commands = { children: children, messages: messages, max: max };

  async function serve() {
    for (;;) {
      let command = null;
      try {
        const r = await fetch(APP + "/api/next?page=" + PAGE, { cache: "no-store" });
        if (r.status === 200) command = await r.json();
      } catch (e) {
        await sleep(300);
        continue;
      }
      if (!command) continue;
      try {
        send("done", { op: command.op, value: await commands[command.op](command) });
      } catch (e) {
        send("done", { op: command.op, error: String(e) });
      }
    }
  }

  window.addEventListener("load", async function () {
    if (!(await hostReady())) return send("ready", false);
    if (WIN === "child") {
      const n = Number(new URLSearchParams(location.search).get("soak"));
      window._toSoft({ do: "close", close: { ref: 1, val: { n: n } } });
      return;
    }
    window.ref = ref;
    send("ready", true);
    serve();
  });
})();
