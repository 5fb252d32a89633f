// Page driver of the end-to-end tests and the benchmarks, added to the pages they
// load: it reports what happens in the page to the runner's server and carries out
// the runner's commands, so the page itself drives its host (the shell, the floor,
// chromium). The script tag's data-runner says whose pages these are:
//
//   e2e (default)  tests/e2e: reports {event, win, value} to <app>/api/report; every
//                  window (named by ?win=, "main" without) fetches its commands from
//                  <app>/api/next?win=NAME, and each command reports for itself. The
//                  shell's calls (ref, printed, iClose) and the page's mouse input are
//                  reported too; report, sleep and commands are the page's to extend.
//   bench, soak    bench/: reports {event, win, page, value} to <app>/api/bench, where
//                  the server stamps each report's arrival on its clock; the main page
//                  (child.html is "child") fetches commands from <app>/api/next?page=ID
//                  and answers each with a "done" report holding its value or error.
//
// Commands of the benchmark (bench):
//   {op: "child", n}                   opens child window n through the "url" message
//   {op: "drain", messages, reps}      time from posting `messages` messages of no
//                                      known command, then {do:"Max"}, until the page
//                                      sees the window resize; alternately with none
//   {op: "echo", count, warmup, blocks} `blocks` times `count` {do:"echo"} round
//                                      trips, one after the other, after `warmup`
//                                      untimed ones (only hosts that answer with pong(n))
//   {op: "print", pl, how, watch}      reports "printing", then prints: the "Print"
//                                      message (how "message") or window.print();
//                                      answers the ms until printed(...) came (null
//                                      without one) and the longest gap between two
//                                      animation frames, watched until 300 ms after
//                                      printed(...) (at most `watch` ms), or until 2 s
//                                      after window.print() returned
//   {op: "printChanging", colors, changed, watch} a print per colour, in a row, each
//                                      with the "Print" message: the page shows receipt
//                                      i in colors[i], asks, shows the next vehicle in
//                                      `changed` at once after asking, and waits for
//                                      printed(...) before the next; answers the ms until
//                                      each printed(...) (null without one, after
//                                      `watch` ms) and the answers
//   {op: "scroll", warmup, frames, step} on a page with a long table: scrolls its
//                                      scrolling box by `step` pixels in every animation
//                                      frame and gives the time between frames (ms) of
//                                      `frames` frames after `warmup` untimed ones
// Commands of the soak run (soak); a child page closes itself at once with
// {ref: 1, val: {n}} for the opener's ref():
//   {op: "children", from, count}  opens `count` child windows one after the other
//                                  ("url"); the next opens when ref({n}) has arrived
//   {op: "messages", count}        posts `count` page messages that are no command
//                                  (unknown names and malformed shapes)
//   {op: "max"}                    posts {do:"Max"}: milliseconds until the page sees
//                                  the window resize
// The e2e commands are listed where they are defined, below.
(function () {
  "use strict";

  const RUNNER = (document.currentScript && document.currentScript.dataset.runner) || "e2e";
  const BENCH = RUNNER !== "e2e";
  const APP = "/" + location.pathname.split("/")[1];
  const params = new URLSearchParams(location.search);
  const WIN = BENCH ? (location.pathname.endsWith("/child.html") ? "child" : "main")
    : params.get("win") || "main";
  const PAGE = Math.random().toString(36).slice(2);

  function report(event, value) {
    const body = { event: event, win: WIN, value: value === undefined ? null : value };
    if (BENCH) body.page = PAGE;
    return fetch(APP + (BENCH ? "/api/bench" : "/api/report"), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
      keepalive: true,
    }).catch(function () {});
  }

  function sleep(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }

  // The shell defines _toSoft once the document has loaded; other hosts at its start.
  async function hostReady() {
    for (let i = 0; i < 500 && typeof window._toSoft !== "function"; i++) await sleep(20);
    return typeof window._toSoft === "function";
  }

  function absolute(url) {
    return url.startsWith("/") ? location.origin + url : url;
  }

  // -- the end-to-end tests' commands --------------------------------------------------

  function e2eCommands() {
  const e2e = {
    post: function (c) { window._toSoft(c.msg); },
    postRaw: function (c) { window.chrome.webview.postMessage(c.text); },
    // c.msg with c.text repeated c.times at the member path c.at (["url", "t"]): a text
    // too large to come through the runner's command.
    postRepeated: function (c) {
      let holder = c.msg;
      for (const name of c.at.slice(0, -1)) holder = holder[name];
      holder[c.at[c.at.length - 1]] = c.text.repeat(c.times);
      window._toSoft(c.msg);
      report("posted", c.at.join("."));
    },
    open: function (c) { report("opened", window.open(absolute(c.url)) === null ? "null" : "window"); },
    // c.url followed by c.text repeated c.times.
    openRepeated: function (c) {
      const opened = window.open(absolute(c.url) + c.text.repeat(c.times));
      report("opened", opened === null ? "null" : "window");
    },
    alert: function (c) { alert(c.text); report("answer", { kind: "alert", value: null }); },
    confirm: function (c) { report("answer", { kind: "confirm", value: confirm(c.text) }); },
    prompt: function (c) { report("answer", { kind: "prompt", value: prompt(c.text, c.value) }); },
    // A storm of alerts: a script that raises one after the other and never
    // returns ("loop"), one raised again as each returns ("chain"), c.gap ms
    // after each closed ("gap"), or so, and the page loads itself again (and goes
    // on) a moment after an alert came back at once, refused ("reload").
    alertStorm: function (c) {
      report("storming", c.how).then(function () {
        if (c.how === "loop") {
          for (;;) alert(c.text);
        }
        if (c.how === "reload") sessionStorage.setItem("e2e-storm", JSON.stringify(c));
        (function again() {
          const asked = Date.now();
          alert(c.text);
          if (c.how === "reload" && Date.now() - asked < 30) {
            report("reloading", null);
            setTimeout(function () { location.reload(); }, 1000);
            return;
          }
          setTimeout(again, c.gap || 0);
        })();
      });
    },
    // c.count confirms one after the other, in one turn of the page's script.
    confirms: function (c) {
      const answers = [];
      for (let i = 0; i < c.count; i++) answers.push(confirm(c.text + " " + (i + 1)));
      report("answers", answers);
    },
    // window.open(c.url) every c.every ms, for good.
    openLoop: function (c) {
      setInterval(function () { window.open(absolute(c.url)); }, c.every);
      report("opening", c.every);
    },
    // c.count downloads of c.url + i, 50 ms apart (WebKit takes one <a download>
    // of a page's turn of script, the last).
    downloads: async function (c) {
      for (let i = 0; i < c.count; i++) {
        if (i > 0) await sleep(50);
        const link = document.createElement("a");
        link.href = absolute(c.url + i + ".csv");
        link.download = "r" + i + ".csv";  // saved, the page stays
        document.body.appendChild(link);
        link.click();
      }
      report("downloading", c.count);
    },
    // The page asks to stay when it is left (a fee being typed).
    holdOnLeave: function () {
      window.addEventListener("beforeunload", function (e) {
        e.preventDefault();
        e.returnValue = "收费未完成";
        return "收费未完成";
      });
      document.getElementById("field").value = "12.50";
      report("holding", null);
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

  return e2e;

  function openShiftDb() {
    return new Promise(function (resolve, reject) {
      const request = indexedDB.open("shift", 1);
      request.onupgradeneeded = function () { request.result.createObjectStore("kept"); };
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function () { reject(request.error); };
    });
  }

  }

  // -- the benchmark's commands ----------------------------------------------------

  function benchCommands() {
    // Milliseconds from the first post until the page sees the window resize.
    function postThenResize(messages) {
      return new Promise(function (resolve, reject) {
        const start = performance.now();
        let posted = 0;
        const timer = setTimeout(function () {
          window.removeEventListener("resize", resized);
          reject(new Error("no resize within 20 s"));
        }, 20000);
        function resized() {
          clearTimeout(timer);
          window.removeEventListener("resize", resized);
          resolve({ total: performance.now() - start, post: posted });
        }
        window.addEventListener("resize", resized);
        // A payload of the size of a real command; "bench" is no command of any host.
        for (let i = 0; i < messages; i++) {
          window._toSoft({ do: "bench", bench: { u: "/child.html?no=20260316-0081", w: 90, h: 60, i: i } });
        }
        posted = performance.now() - start;
        window._toSoft({ do: "Max" });
      });
    }

    async function drain(command) {
      const result = { messages: command.messages, none: [], full: [], post: [] };
      for (let rep = 0; rep < command.reps; rep++) {
        await sleep(300);
        result.none.push((await postThenResize(0)).total);
        await sleep(300);
        const full = await postThenResize(command.messages);
        result.full.push(full.total);
        result.post.push(full.post);
      }
      return result;
    }

    // `count` round trips, one after the other.
    function roundTrips(count) {
      if (!(count > 0)) return Promise.resolve({ count: 0, ms: 0 });
      return new Promise(function (resolve, reject) {
        let n = 0;
        const start = performance.now();
        const timer = setTimeout(function () { reject(new Error("echo stalled at " + n)); }, 60000);
        window.pong = function (k) {
          if (k !== n) return;
          n += 1;
          if (n === count) {
            clearTimeout(timer);
            resolve({ count: n, ms: performance.now() - start });
          } else {
            window._toSoft({ do: "echo", echo: n });
          }
        };
        window._toSoft({ do: "echo", echo: 0 });
      });
    }

    // `blocks` timed blocks of `count`, after `warmup` untimed round trips (every host
    // is measured with its scripts compiled alike). The blocks are apart in time:
    // the engine has busy spells of its own in the first seconds after a load.
    async function echo(command) {
      await roundTrips(command.warmup);
      const blocks = [];
      for (let i = 0; i < command.blocks; i++) {
        await sleep(250);
        blocks.push(await roundTrips(command.count));
      }
      return blocks;
    }

    async function print(command) {
      await report("printing", { pl: command.pl });
      return new Promise(function (resolve) {
        const start = performance.now();
        let last = start;
        let longest = 0;
        let answered = null;
        let answer = null;
        let finished = false;
        function finish() {
          if (finished) return;
          finished = true;
          // A page that drew no frame at all since the last one stalled until now.
          longest = Math.max(longest, performance.now() - last);
          resolve({ printedMs: answered, answer: answer, longestGapMs: longest });
        }
        function frame(t) {
          if (finished) return;
          longest = Math.max(longest, t - last);
          last = t;
          requestAnimationFrame(frame);
        }
        requestAnimationFrame(frame);
        window.printed = function (s) {
          if (answered !== null) return;
          answered = performance.now() - start;
          answer = s;
          setTimeout(finish, 300);
        };
        setTimeout(finish, command.watch);
        if (command.how === "window.print") {
          // No answer comes: watched until a while after window.print() returned.
          window.print();
          setTimeout(finish, 2000);
        } else {
          window._toSoft({ do: "Print", Print: { pl: command.pl } });
        }
      });
    }

    async function printChanging(command) {
      let shown = document.getElementById("bench-receipt");
      if (!shown) {
        shown = document.createElement("h1");
        shown.id = "bench-receipt";
        document.body.insertBefore(shown, document.body.firstChild);
      }
      // The colour is a thick border: borders print, backgrounds do not.
      function show(text, color) {
        shown.textContent = text;
        shown.style.border = "40px solid " + color;
      }
      const times = [];
      const answers = [];
      for (let i = 0; i < command.colors.length; i++) {
        show("RECEIPT " + i, command.colors[i]);
        const answered = new Promise(function (resolve) {
          const timer = setTimeout(function () { resolve(null); }, command.watch);
          window.printed = function (s) {
            clearTimeout(timer);
            resolve(s);
          };
        });
        const start = performance.now();
        window._toSoft({ do: "Print", Print: {} });
        show("NEXT VEHICLE", command.changed);
        const answer = await answered;
        times.push(answer === null ? null : performance.now() - start);
        answers.push(answer);
      }
      return { printedMs: times, answers: answers };
    }

    // The page's scrolling box: the element that scrolls the long table (the demo's
    // pages scroll their <main>, the document itself stays put), else the document.
    function scrollingBox() {
      const main = document.querySelector("main");
      if (main && main.scrollHeight > main.clientHeight + 1) return main;
      return document.scrollingElement;
    }

    // Scrolls down by `step` pixels each frame, and back up at the end, as an operator
    // reading a long list; the time between frames is what the operator sees.
    function scroll(command) {
      const box = scrollingBox();
      const limit = box.scrollHeight - box.clientHeight;
      if (!(limit > command.step)) return Promise.reject(new Error("nothing to scroll"));
      return new Promise(function (resolve, reject) {
        const times = [];
        let direction = 1;
        let last = 0;
        let frame = 0;
        const timer = setTimeout(function () { reject(new Error("scroll stalled at " + frame)); }, 120000);
        function step() {
          const now = performance.now();
          if (frame > command.warmup) times.push(now - last);
          last = now;
          frame += 1;
          if (times.length >= command.frames) {
            clearTimeout(timer);
            resolve({ frames: times, height: box.scrollHeight });
            return;
          }
          if (box.scrollTop + direction * command.step > limit || box.scrollTop + direction * command.step < 0)
            direction = -direction;
          box.scrollTop += direction * command.step;
          requestAnimationFrame(step);
        }
        requestAnimationFrame(step);
      });
    }

    return {
      child: function (c) {
        window._toSoft({ do: "url", url: { u: "/child.html?n=" + c.n, w: 60, h: 40 } });
        return null;
      },
      drain: drain,
      echo: echo,
      print: print,
      printChanging: printChanging,
      scroll: scroll,
    };
  }

  // -- the soak run's commands -----------------------------------------------------

  let soakRef = null;  // the soak page's ref(), in place of the page's own once it has loaded

  function soakCommands() {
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

    soakRef = ref;
    return { children: children, messages: messages, max: max };
  }

  const commands = RUNNER === "soak" ? soakCommands() : BENCH ? benchCommands() : e2eCommands();

  async function serve() {
    const next = APP + "/api/next?" + (BENCH ? "page=" + PAGE : "win=" + encodeURIComponent(WIN));
    for (;;) {
      let command = null;
      try {
        const r = await fetch(next, { cache: "no-store" });
        if (r.status === 200) command = await r.json();
      } catch (e) {
        await sleep(300);
        continue;
      }
      if (!command) continue;
      if (!BENCH) {
        // Each e2e command reports for itself, and may go on while the next comes.
        try {
          commands[command.op](command);
        } catch (e) {
          report("error", command.op + ": " + e);
        }
        continue;
      }
      try {
        report("done", { op: command.op, value: await commands[command.op](command) });
      } catch (e) {
        report("done", { op: command.op, error: String(e) });
      }
    }
  }

  if (RUNNER === "soak") {
    window.addEventListener("load", async function () {
      if (!(await hostReady())) return report("ready", false);
      if (WIN === "child") {
        const n = Number(params.get("soak"));
        window._toSoft({ do: "close", close: { ref: 1, val: { n: n } } });
        return;
      }
      window.ref = soakRef;
      report("ready", true);
      serve();
    });
    return;
  }

  if (BENCH) {
    window.addEventListener("load", async function () {
      report("loaded", { n: params.get("n"), sinceNavigation: performance.now() });
      if (WIN !== "main") return;
      // The long table is scrolled on any host, with or without _toSoft.
      if (document.getElementById("records")) {
        serve();
        return;
      }
      report("ready", await hostReady());
      serve();
    });
    return;
  }

  // The test pages' own scripts add commands and report through these.
  window.commands = commands;
  window.report = report;
  window.sleep = sleep;

  // Functions the shell calls.
  window.ref = function (v) { report("ref", v); };
  window.printed = function (s) { report("printed", s); };
  window.iClose = function () {
    const body = JSON.stringify({ event: "iClose", win: WIN, value: null });
    if (!navigator.sendBeacon(APP + "/api/report", body)) report("iClose");
  };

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
    if (await hostReady()) {
      report("ready", null);
      serve();
      // A storm that loads its page again goes on in the next document.
      const storm = sessionStorage.getItem("e2e-storm");
      if (storm) commands.alertStorm(JSON.parse(storm));
    } else {
      report("no-shell", null);
    }
  });
})();
