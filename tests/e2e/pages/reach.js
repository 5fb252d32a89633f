// What reach.html adds to the driver: drop areas that report what was dropped
// onto them, and prints through window.print().
"use strict";

Object.assign(commands, {
  // Two window.print() calls in a row, under a title that names the jobs;
  // reports how long the page waited in them.
  printTwice: async function (c) {
    document.title = c.title;
    await sleep(500);  // the shell names a job by the title it has been told
    const started = performance.now();
    window.print();
    window.print();
    report("printed-twice", { ms: performance.now() - started });
  },
  ping: function () { report("pong", location.href); },
  // Cancelled dragover events of the page's own making, every few milliseconds,
  // as a page would send them to pass for a drop area everywhere.
  spoofDropZone: function () {
    document.addEventListener("dragover", function (e) {
      if (!e.isTrusted) e.preventDefault();
    });
    setInterval(function () {
      document.body.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true }));
    }, 2);
    report("spoofing", true);
  },
});

window.addEventListener("DOMContentLoaded", function () {
  // "drop" cancels the drop's default, "lax" only the drag's (as many upload
  // scripts do): a browser would then go on to load what was dropped.
  ["drop", "lax"].forEach(function (id) {
    const area = document.getElementById(id);
    area.addEventListener("dragover", function (e) { e.preventDefault(); });
    area.addEventListener("drop", function (e) {
      if (id === "drop") e.preventDefault();
      report("dropped", {
        area: id,
        files: Array.from(e.dataTransfer.files).map(function (f) { return f.name; }),
        uris: e.dataTransfer.getData("text/uri-list"),
      });
    });
  });
});
