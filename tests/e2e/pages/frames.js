// What frames.html adds to the driver: a frame of another site over the whole
// window (so that a click anywhere lands in it), the page's own print, and a
// print loop over a large page.
"use strict";

Object.assign(commands, {
  title: function (c) { document.title = c.title; report("titled", c.title); },
  // The frame covers the window: the test's click at the window's middle is its.
  foreign: function (c) {
    const old = document.getElementById("foreign");
    if (old) old.remove();
    const frame = document.createElement("iframe");
    frame.id = "foreign";
    frame.src = c.url;
    frame.style.cssText = "position:fixed;left:0;top:0;width:100%;height:100%;border:0;";
    document.body.appendChild(frame);
  },
  print: function () { window.print(); report("page-printed", null); },
  // Two places for a picture (generated content, which prints without the
  // backgrounds): one the page shows (and so loads), one only its print shows
  // (the page never loads it).
  stamp: function (c) {
    const style = document.createElement("style");
    style.textContent = "#own::before{content:url(" + c.own + ")}" +
      "@media print{#foreign{display:none}#only::before{content:url(" + c.foreign + ")}}";
    document.head.appendChild(style);
    for (const id of ["own", "only"]) {
      const square = document.createElement("div");
      square.id = id;
      document.body.appendChild(square);
    }
    report("stamped", null);
  },
  // A page of some `mb` megabytes (kept out of the layout, so that only the
  // snapshots cost, not the pages a printer would lay out), then `n` prints in
  // one turn of its script, by window.print() or by the bridge's Print.
  bigPrint: async function (c) {
    const bulk = document.createElement("div");
    bulk.style.display = "none";
    // ASCII, so that its size in the snapshot (UTF-8) is what was asked for.
    const line = "<p>" + "A12345 fee detail ".repeat(50) + "</p>";
    bulk.innerHTML = line.repeat(Math.ceil((c.mb << 20) / line.length));
    document.body.appendChild(bulk);
    await sleep(200);
    report("big", bulk.innerHTML.length);
    await sleep(500);
    const started = performance.now();
    for (let i = 0; i < c.n; i++) {
      if (c.how === "post") window._toSoft({ do: "Print" });
      else window.print();
    }
    report("looped", { ms: performance.now() - started });
  },
});
