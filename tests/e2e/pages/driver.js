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
  // A storm of alerts: a script that raises one after the other and never
  // returns ("loop"), or one raised again as each returns ("chain").
  alertStorm: function (c) {
    report("storming", c.how).then(function () {
      if (c.how === "loop") {
        for (;;) alert(c.text);
      }
      (function again() {
        alert(c.text);
        setTimeout(again, 0);
      })();
    });
  },
  navigate: function (c) { location.href = absolute(c.url); },
  frame: function (c) {
    const frame = document.createElement("iframe");
    frame.src = absolute(c.url);
    document.body.appendChild(frame);
  },
  // The page's script never returns again (once the server has its report).
  hang: function () { report("hanging").then(function () { for (;;) {} }); },
  value: function (c) { report("value", document.getElementById(c.id).value); },
  // Prints once per shown item ({text, color}), c.gap ms apart: each print right after
  // the page shows its item, and the page shows the next one (or c.after) at once after
  // each print. The colour is a thick border (borders print; backgrounds do not).
  printEach: async function (c) {
    let shown = document.getElementById("shown");
    if (!shown) {
      shown = document.createElement("h1");
      shown.id = "shown";
      document.body.appendChild(shown);
    }
    function show(item) {
      shown.textContent = item.text;
      shown.style.border = "40px solid " + item.color;
    }
    for (let i = 0; i < c.items.length; i++) {
      if (i > 0) await sleep(c.gap);
      show(c.items[i]);
      window._toSoft({ do: "Print", Print: {} });
      show(i + 1 < c.items.length ? c.items[i + 1] : c.after);
    }
  },
  // A report made in the page and saved as report exporters do it.
  saveBlob: function (c) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([c.text], { type: "text/csv" }));
    link.download = c.name;
    document.body.appendChild(link);
    link.click();
    report("saved", c.name);
  },
  ping: function () { report("pong", location.pathname); },
  // A hidden block of c.kb kilobytes of text (0: empty): a big document whose print is small.
  bulk: function (c) {
    let block = document.getElementById("bulk");
    if (!block) {
      block = document.createElement("div");
      block.id = "bulk";
      block.hidden = true;
      document.body.appendChild(block);
    }
    block.textContent = "0123456789abcdef".repeat(c.kb * 64);
    report("bulk", c.kb);
  },
  // c.count Prints in one turn of the page's script.
  printLoop: function (c) {
    for (let i = 0; i < c.count; i++) window._toSoft({ do: "Print", Print: {} });
    report("looped", c.count);
  },
  image: function (c) {
    const image = document.createElement("img");
    image.src = c.url;
    image.width = 120;
    image.height = 120;
    document.body.appendChild(image);
    report("image-added", c.url);
  },
  focus: function (c) { document.getElementById(c.id).focus(); report("focused", c.id); },
  // What a page may try on a file of the desk: fetch and XHR (an iframe's
  // document is out of the page's reach either way).
  readFile: async function (c) {
    let fetched, requested;
    try { fetched = await (await fetch(c.url)).text(); } catch (e) { fetched = "error: " + e; }
    try {
      const xhr = new XMLHttpRequest();
      xhr.open("GET", c.url, false);
      xhr.send();
      requested = xhr.responseText;
    } catch (e) { requested = "error: " + e; }
    report("file", { fetch: fetched, xhr: requested });
  },
  // What the page keeps in the browser: written by "store", read back by "stored".
  store: async function (c) {
    localStorage.setItem("shift", c.value);
    const db = await openShiftDb();
    await new Promise(function (resolve, reject) {
      const tx = db.transaction("kept", "readwrite");
      tx.objectStore("kept").put(c.value, "shift");
      tx.oncomplete = resolve;
      tx.onerror = function () { reject(tx.error); };
    });
    db.close();
    report("stored", c.value);
  },
  stored: async function () {
    const db = await openShiftDb();
    const kept = await new Promise(function (resolve) {
      const request = db.transaction("kept").objectStore("kept").get("shift");
      request.onsuccess = function () { resolve(request.result === undefined ? null : request.result); };
      request.onerror = function () { resolve("error"); };
    });
    db.close();
    report("found", { localStorage: localStorage.getItem("shift"), indexedDB: kept });
  },
};

function openShiftDb() {
  return new Promise(function (resolve, reject) {
    const request = indexedDB.open("shift", 1);
    request.onupgradeneeded = function () { request.result.createObjectStore("kept"); };
    request.onsuccess = function () { resolve(request.result); };
    request.onerror = function () { reject(request.error); };
  });
}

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
