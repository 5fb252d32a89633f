// Benchmark driver, added by the benchmark server to the demo's own pages (the
// main page and child.html). It reports to <app>/api/bench, where the server
// stamps each report's arrival on its clock, and the main page carries out the
// runner's commands, fetched from <app>/api/next?page=ID.
//
// Commands:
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
(function () {
  "use strict";

  const APP = "/" + location.pathname.split("/")[1];
  const params = new URLSearchParams(location.search);
  const WIN = location.pathname.endsWith("/child.html") ? "child" : "main";
  const PAGE = Math.random().toString(36).slice(2);

  function send(event, value) {
    return fetch(APP + "/api/bench", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ event: event, win: WIN, page: PAGE, value: value === undefined ? null : value }),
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
    await send("printing", { pl: command.pl });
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

  const commands = {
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

  async function serve() {
    for (;;) {
      let command = null;
      try {
        const r = await fetch(APP + "/api/next?page=" + PAGE, { cache: "no-store" });
        if (r.status === 200) command = await r.json();
      } catch (e) {
        await sleep(300);
        continue;
      }
      if (!command) continue;
      try {
        const value = await commands[command.op](command);
        send("done", { op: command.op, value: value });
      } catch (e) {
        send("done", { op: command.op, error: String(e) });
      }
    }
  }

  window.addEventListener("load", async function () {
    send("loaded", { n: params.get("n"), sinceNavigation: performance.now() });
    if (WIN !== "main") return;
    // The long table is scrolled on any host, with or without _toSoft.
    if (document.getElementById("records")) {
      serve();
      return;
    }
    send("ready", await hostReady());
    serve();
  });
})();
