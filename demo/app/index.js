// The fee desk: the queue of vehicles waiting to pay and the shell's commands.
"use strict";

const queue = [
  { no: "20260316-0081", plate: "苏A·12345", kind: "小型轿车", items: "安检+环检", amount: 280, yellow: false },
  { no: "20260316-0082", plate: "苏A·8K7Q2", kind: "小型普通客车", items: "安检", amount: 150, yellow: false },
  { no: "20260316-0083", plate: "苏B·D3367", kind: "重型货车", items: "安检+环检+综检", amount: 560, yellow: true },
  { no: "20260316-0084", plate: "苏A·F0921", kind: "小型轿车", items: "环检", amount: 130, yellow: false },
  { no: "20260316-0085", plate: "苏E·77M31", kind: "中型货车", items: "安检+环检", amount: 360, yellow: true },
];
const totals = { income: 10480, cars: 81, tickets: 76 };
const refs = [];

function renderQueue() {
  const body = $("#queue");
  body.innerHTML = "";
  queue.forEach(function (car) {
    const tr = document.createElement("tr");
    tr.innerHTML =
      "<td>" + car.no + "</td>" +
      '<td><span class="plate' + (car.yellow ? " yellow" : "") + '"></span></td>' +
      "<td>" + car.kind + "</td><td>" + car.items + '</td><td class="money">' + money(car.amount) + "</td>" +
      '<td><span class="tag ' + (car.paid ? "paid" : "wait") + '">' + (car.paid ? "已缴费" : "待缴费") + "</span></td>" +
      "<td></td>";
    tr.querySelector(".plate").textContent = car.plate;
    const button = document.createElement("button");
    button.textContent = car.paid ? "已收" : "收费";
    button.disabled = !!car.paid;
    button.className = car.paid ? "" : "primary";
    button.addEventListener("click", function () {
      openFeeWindow(car);
    });
    tr.lastElementChild.appendChild(button);
    body.appendChild(tr);
  });
  const waiting = queue.filter(function (c) { return !c.paid; }).length;
  $("#statWaiting").textContent = waiting;
  $("#statIncome").textContent = money(totals.income);
  $("#statCars").textContent = totals.cars + queue.length;
  $("#statTickets").textContent = totals.tickets;
}

// The fee detail of one vehicle, modal, with all three window buttons.
function openFeeWindow(car) {
  toShell({
    do: "url",
    url: {
      u: childPath("child.html", { no: car.no, plate: car.plate, kind: car.kind, items: car.items }),
      w: 90, h: 60, m: 1, bt: "3", t: "收费明细 " + car.plate,
    },
  });
}

function openChild(modal) {
  toShell({
    do: "url",
    url: {
      u: childPath("child.html"),
      w: Number($("#winW").value), h: Number($("#winH").value),
      m: modal ? 1 : 0, bt: $("#winButtons").value, t: "收费明细",
    },
  });
}

function updateOpenAddress() {
  $("#openAddress").textContent =
    newWindowAddress("/child.html", $("#openMode").value, 70, 50, $("#openButtons").value, "Detail");
}

// Called by the shell when a child window closes with ref: v is the value the child sent.
function ref(v) {
  const car = v && queue.find(function (c) { return c.no === v.no; });
  if (car && !car.paid) {
    car.paid = true;
    totals.income += Number(v.amount) || 0;
    totals.tickets += 1;
    renderQueue();
    toast("已收费 " + car.plate + "  " + money(v.amount) + "（" + (v.pay || "现金") + "）");
  }
  refs.unshift({ time: clockText(new Date()), text: JSON.stringify(v) });
  const log = $("#refLog");
  log.innerHTML = "";
  refs.slice(0, 20).forEach(function (r) {
    const li = document.createElement("li");
    li.innerHTML = '<span class="time"></span><span class="text"></span>';
    li.querySelector(".time").textContent = r.time;
    li.querySelector(".text").textContent = r.text;
    log.appendChild(li);
  });
  report("ref", v);
}

// Called by the shell after a "Print": "ok" or the failure text.
function printed(s) {
  showResult("#printResult", "打印结果：" + s, s === "ok" ? "good" : "bad");
  report("printed", s);
}

// Called by the shell as the window closes; it waits a moment for this.
function iClose() {
  const body = JSON.stringify({ event: "closing", value: clockText(new Date()) });
  if (!(navigator.sendBeacon && navigator.sendBeacon(APP + "/api/closing", body))) {
    fetch(APP + "/api/closing", { method: "POST", body: body, keepalive: true });
  }
}

document.addEventListener("DOMContentLoaded", function () {
  renderQueue();
  wireShellButtons(document);
  $("#serverName").textContent = location.host + APP;
  $("#clock").textContent = clockText(new Date());
  setInterval(function () {
    $("#clock").textContent = clockText(new Date());
  }, 1000);

  document.querySelectorAll("[data-later]").forEach(function (a) {
    a.addEventListener("click", function (e) {
      e.preventDefault();
      toast("演示版未开放“" + a.textContent + "”");
    });
  });

  $("#openModal").addEventListener("click", function () { openChild(true); });
  $("#openModeless").addEventListener("click", function () { openChild(false); });

  updateOpenAddress();
  $("#openMode").addEventListener("change", updateOpenAddress);
  $("#openButtons").addEventListener("change", updateOpenAddress);
  $("#openNew").addEventListener("click", function () {
    window.open($("#openAddress").textContent);
  });
  $("#openForeign").addEventListener("click", function () {
    window.open("http://example.invalid/child.html#0,60,50,3,x");
  });

  $("#printPortrait").addEventListener("click", function () {
    showResult("#printResult", "正在打印（纵向）…");
    toShell({ do: "Print", Print: { pl: 0 } });
  });
  $("#printLandscape").addEventListener("click", function () {
    showResult("#printResult", "正在打印（横向）…");
    toShell({ do: "Print", Print: { pl: 1 } });
  });

  $("#speak").addEventListener("click", function () {
    toShell({ do: "Speak", Speak: { txt: $("#speakText").value } });
  });

  $("#askAlert").addEventListener("click", function () {
    alert("今日已收费 " + money(totals.income));
    showResult("#dialogResult", "alert 已关闭");
  });
  $("#askConfirm").addEventListener("click", function () {
    const yes = confirm("确认将本班次收费交班吗？");
    showResult("#dialogResult", "confirm 回答：" + (yes ? "确定" : "取消"), yes ? "good" : "bad");
    report("confirm", yes);
  });
  $("#askPrompt").addEventListener("click", function () {
    const answer = prompt("请输入车牌号码", "苏A·");
    showResult("#dialogResult", answer === null ? "prompt 已取消" : "prompt 回答：" + answer,
               answer === null ? "bad" : "good");
    report("prompt", answer);
  });

  // "Move" only works while a mouse button is held, so it is sent on the press.
  $("#move").addEventListener("mousedown", function () {
    toShell({ do: "Move" });
  });
  $("#quit").addEventListener("click", function () {
    if (confirm("确定退出收费系统吗？")) toShell({ do: "close" });
  });
});
