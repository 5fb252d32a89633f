// What reach.html adds to the driver: a drop area that reports the names of
// the files dropped onto it, and prints through window.print().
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
});

window.addEventListener("DOMContentLoaded", function () {
  const area = document.getElementById("drop");
  area.addEventListener("dragover", function (e) { e.preventDefault(); });
  area.addEventListener("drop", function (e) {
    e.preventDefault();
    report("dropped", {
      files: Array.from(e.dataTransfer.files).map(function (f) { return f.name; }),
      uris: e.dataTransfer.getData("text/uri-list"),
    });
  });
});
