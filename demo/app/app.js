// Shared helpers of the demo pages: talking to the desktop shell and to the server.
"use strict";

// The application's folder on the server ("/tolls" or "/station"); the shell's server
// address is this origin followed by it, and child pages are given relative to it.
const APP = "/" + location.pathname.split("/")[1];

// Posts a command to the shell. _toSoft comes from the shell's page script; in a
// plain browser it is missing and the command is only shown.
function toShell(message) {
  if (typeof window._toSoft === "function") {
    window._toSoft(message);
    return true;
  }
  toast("未在收费终端中运行：" + JSON.stringify(message));
  return false;
}

// Keeps an operator action on the server (its log shows what the pages did).
function report(event, value) {
  return fetch(APP + "/api/report", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ event: event, value: value === undefined ? null : value }),
    keepalive: true,
  }).catch(function () {});
}

// A child page of this application as the "url" command and window.open want it.
function childPath(page, query) {
  const q = query ? "?" + new URLSearchParams(query).toString() : "";
  return "/" + page + q;
}

// A new-window address: server address, path, "#", then m,w,h,bt,t.
function newWindowAddress(path, m, w, h, bt, title) {
  return location.origin + APP + path + "#" + [m, w, h, bt, title].join(",");
}

function $(selector) {
  return document.querySelector(selector);
}

function showResult(selector, text, kind) {
  const el = $(selector);
  el.textContent = text;
  el.className = "result" + (kind ? " " + kind : "");
}

let toastTimer = 0;
function toast(text) {
  let el = document.getElementById("toast");
  if (!el) {
    el = document.createElement("div");
    el.id = "toast";
    document.body.appendChild(el);
  }
  el.textContent = text;
  el.classList.add("show");
  clearTimeout(toastTimer);
  toastTimer = setTimeout(function () {
    el.classList.remove("show");
  }, 2600);
}

function clockText(date) {
  const pad = function (n) {
    return String(n).padStart(2, "0");
  };
  return pad(date.getHours()) + ":" + pad(date.getMinutes()) + ":" + pad(date.getSeconds());
}

function money(value) {
  return "¥ " + Number(value).toLocaleString("zh-CN", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}

// Wires every element with data-shell='{"do":...}' to post that command on click.
function wireShellButtons(root) {
  root.querySelectorAll("[data-shell]").forEach(function (el) {
    el.addEventListener("click", function () {
      toShell(JSON.parse(el.dataset.shell));
    });
  });
}
