// The fee records of a quarter: one long table (a few thousand rows), the
// longest page of the demo. The rows are made up, the same on every load.
"use strict";

const RECORD_COUNT = 3000;
const DAYS = 90;

const KINDS = ["小型轿车", "小型普通客车", "重型货车", "中型货车", "轻型货车", "大型普通客车"];
const ITEMS = [["安检", 150], ["环检", 130], ["安检+环检", 280], ["安检+环检+综检", 560], ["综检", 230]];
const PAYMENTS = ["现金", "微信", "支付宝", "银行卡"];
const REGIONS = "ABCDEFGHJKLMN";
const LETTERS = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789";

// A small fixed pseudo-random sequence, so every load shows the same table.
function sequence(seed) {
  let state = seed >>> 0;
  return function (n) {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state % n;
  };
}

function makeRecords() {
  const next = sequence(20260316);
  const records = [];
  for (let i = 0; i < RECORD_COUNT; i++) {
    const day = Math.floor((i * DAYS) / RECORD_COUNT);
    const date = new Date(2026, 0, 1 + day, 8 + next(9), next(60), next(60));
    const item = ITEMS[next(ITEMS.length)];
    let plate = "苏" + REGIONS[next(REGIONS.length)] + "·";
    for (let k = 0; k < 5; k++) plate += LETTERS[next(LETTERS.length)];
    const kind = KINDS[next(KINDS.length)];
    records.push({
      no: date.toISOString().slice(0, 10).replace(/-/g, "") + "-" + String(i + 1).padStart(4, "0"),
      time: date.toLocaleDateString("zh-CN") + " " + clockText(date),
      plate: plate,
      yellow: kind.indexOf("货车") >= 0,
      kind: kind,
      items: item[0],
      pay: PAYMENTS[next(PAYMENTS.length)],
      amount: item[1],
      refunded: next(40) === 0,
    });
  }
  return records;
}

function renderRecords(records) {
  const rows = records.map(function (r) {
    return "<tr><td>" + r.no + "</td><td>" + r.time + "</td>" +
      '<td><span class="plate' + (r.yellow ? " yellow" : "") + '">' + r.plate + "</span></td>" +
      "<td>" + r.kind + "</td><td>" + r.items + "</td><td>" + r.pay + "</td>" +
      '<td class="money">' + money(r.amount) + "</td>" +
      '<td><span class="tag ' + (r.refunded ? "wait" : "paid") + '">' +
      (r.refunded ? "已退费" : "已缴费") + "</span></td></tr>";
  });
  $("#records").innerHTML = rows.join("");
  const kept = records.filter(function (r) { return !r.refunded; });
  $("#statCount").textContent = records.length;
  $("#statTotal").textContent = money(kept.reduce(function (sum, r) { return sum + r.amount; }, 0));
  $("#statRefunds").textContent = records.length - kept.length;
  $("#statDays").textContent = DAYS + " 天";
}

document.addEventListener("DOMContentLoaded", function () {
  renderRecords(makeRecords());
  wireShellButtons(document);
});
