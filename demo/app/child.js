// The fee detail window: the operator checks the items, picks the payment and
// confirms; the result goes back to the opener's ref() as the window closes.
"use strict";

const params = new URLSearchParams(location.search);
const fees = [
  { key: "安检", name: "安全技术检验", note: "GB 38900", amount: 150 },
  { key: "环检", name: "排放检验", note: "简易工况法", amount: 130 },
  { key: "综检", name: "综合性能检测", note: "营运车辆", amount: 280 },
  { key: "复检", name: "复检费", note: "不合格项复检", amount: 50 },
];
const payments = ["现金", "微信", "支付宝", "银联卡"];

function selectedItems() {
  return fees.filter(function (f, i) {
    return document.getElementById("fee" + i).checked;
  });
}

function updateTotal() {
  const sum = selectedItems().reduce(function (s, f) { return s + f.amount; }, 0);
  $("#total").textContent = money(sum);
  return sum;
}

function ref(v) {
  showResult("#childResult", "下级窗口回传：" + JSON.stringify(v), "good");
  report("child-ref", v);
}

function printed(s) {
  showResult("#childResult", "打印结果：" + s, s === "ok" ? "good" : "bad");
  report("child-printed", s);
}

document.addEventListener("DOMContentLoaded", function () {
  const wanted = (params.get("items") || "安检").split("+");
  $("#no").textContent = params.get("no") || "20260316-0090";
  $("#plate").textContent = params.get("plate") || "苏A·00000";
  $("#kind").textContent = params.get("kind") || "小型轿车";
  $("#subtitle").textContent = params.get("plate") || "";
  if (params.get("nested")) $("#childInfo").textContent = "由子窗口打开，确认后回传给它";

  fees.forEach(function (f, i) {
    const tr = document.createElement("tr");
    tr.innerHTML = '<td><input type="checkbox" id="fee' + i + '"></td><td></td><td></td><td class="money"></td>';
    tr.children[1].textContent = f.name;
    tr.children[2].textContent = f.note;
    tr.children[3].textContent = money(f.amount);
    const box = tr.querySelector("input");
    box.checked = wanted.indexOf(f.key) >= 0;
    box.addEventListener("change", updateTotal);
    $("#items").appendChild(tr);
  });
  payments.forEach(function (p, i) {
    const label = document.createElement("label");
    label.innerHTML = '<input type="radio" name="pay"' + (i === 0 ? " checked" : "") + ">";
    label.querySelector("input").value = p;
    label.appendChild(document.createTextNode(p));
    $("#pay").appendChild(label);
  });
  updateTotal();
  wireShellButtons(document);
  $("#hint").textContent = "确认后本窗口关闭，结果回传给打开它的页面";

  $("#confirm").addEventListener("click", function () {
    const value = {
      no: $("#no").textContent,
      plate: $("#plate").textContent,
      amount: updateTotal(),
      items: selectedItems().map(function (f) { return f.key; }),
      pay: document.querySelector('input[name="pay"]:checked').value,
    };
    toShell({ do: "close", close: { ref: 1, val: value } });
  });
  $("#cancel").addEventListener("click", function () {
    toShell({ do: "close" });
  });
  $("#printTicket").addEventListener("click", function () {
    showResult("#childResult", "正在打印…");
    toShell({ do: "Print", Print: { pl: 0 } });
  });
  $("#askAlert").addEventListener("click", function () {
    alert("请核对车牌号码：" + $("#plate").textContent);
  });
  $("#openNested").addEventListener("click", function () {
    toShell({
      do: "url",
      url: { u: childPath("child.html", { nested: 1, plate: "苏A·NESTED" }), w: 70, h: 50, m: 1, bt: "1", t: "下级窗口" },
    });
  });
});
