// Test-page driver: reports what happens in the page to the test server and
// carries out the commands the test queues for this window (fetched from
// <app>/api/next?win=NAME), so the page itself drives the shell.
"use strict";

const APP = "/" + location.pathname.split("/")[1];
const WIN = new URLSearchParams(location.search).get("win") || "main";

function report(event, value) {
  const body = JSON.stringify({ event: event, win: WIN, value: value === undefined ? null : value });
  return fetch(APP + "/api/report", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: body,
    keepalive: true,
  }).catch(function () {});
}

function sleep(ms) {
  return new Promise(function (resolve) { setTimeout(resolve, ms); });
}

// The shell injects _toSoft once the document has loaded.
async function shellReady() {
  for (let i = 0; i < 200 && typeof window._toSoft !== "function"; i++) await sleep(50);
  return typeof window._toSoft === "function";
}

function absolute(url) {
  return url.startsWith("/") ? location.origin + url : url;
}

const commands = {
  post: function (c) { window._toSoft(c.msg); },
  postRaw: function (c) { window.chrome.webview.postMessage(c.text); },
  open: function (c) { report("opened", window.open(absolute(c.url)) === null ? "null" : "window"); },
  alert: function (c) { alert(c.text); report("answer", { kind: "alert", value: null }); },
  confirm: function (c) { report("answer", { kind: "confirm", value: confirm(c.text) }); },
  prompt: function (c) { report("answer", { kind: "prompt", value: prompt(c.text, c.value) }); },
  navigate: function (c) { location.href = absolute(c.url); },
  frame: function (c) {
    const frame = document.createElement("iframe");
    frame.src = absolute(c.url);
    document.body.appendChild(frame);
  },
  // The page's script never returns again (once the server has its report).
  hang: function () { report("hanging").then(function () { for (;;) {} }); },
  value: function (c) { report("value", document.getElementById(c.id).value); },
  focus: function (c) { document.getElementById(c.id).focus(); report("focused", c.id); },
};

async function serve() {
  for (;;) {
    let command = null;
    try {
      const r = await fetch(APP + "/api/next?win=" + encodeURIComponent(WIN), { cache: "no-store" });
      if (r.status === 200) command = await r.json();
    } catch (e) {
      await sleep(300);
      continue;
    }
    if (!command) continue;
    try {
      commands[command.op](command);
    } catch (e) {
      report("error", command.op + ": " + e);
    }
  }
}

// Functions the shell calls.
function ref(v) { report("ref", v); }
function printed(s) { report("printed", s); }
function iClose() {
  const body = JSON.stringify({ event: "iClose", win: WIN, value: null });
  if (!navigator.sendBeacon(APP + "/api/report", body)) report("iClose");
}

// Input the page had, for tests that need to know the shell passed it on (and so
// had dealt with whatever came before it).
window.addEventListener("mousedown", function (e) { report("mousedown", e.button); });
window.addEventListener("contextmenu", function () { report("contextmenu", null); });

window.addEventListener("load", async function () {
  const logo = document.getElementById("logo");
  report("loaded", {
    href: location.href,
    ua: navigator.userAgent,
    bridge: typeof (window.chrome && window.chrome.webview && window.chrome.webview.postMessage),
    logo: logo && logo.complete ? logo.naturalWidth : 0,
  });
  if (await shellReady()) {
    report("ready", null);
    serve();
  } else {
    report("no-shell", null);
  }
});
