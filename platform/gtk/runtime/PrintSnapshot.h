#pragma once
// The page as it stands when it asks to print, as a document that needs
// nothing more from anywhere: what a print view (a view of its own, in a web
// process of its own) lays out and renders, so that the page's own web
// process never stops for a print, and the print is what the page showed even
// when the page changes (or its server stops answering) before the print's
// turn comes.
//
// Run in a script world of the shell's own (the page's scripts cannot change
// what it calls) by the web process extension, inside the page's own
// postMessage of a Print: the page cannot change between asking and the
// snapshot, even in the same turn of its script. It keeps what lives outside the
// markup: the values of form fields, the pictures of canvases and images (as
// data: addresses, drawn from what the page has loaded), style rules added
// by script (CSS-in-JS libraries add theirs with insertRule), constructed
// style sheets, and the rules of the page's own style sheets. Frames of the
// page's origin come as documents of their own (srcdoc), to a few levels.
//
// What would make the print view fetch or go anywhere is left out: scripts,
// noscript blocks, a meta refresh, sources of images it could not draw
// (not loaded yet, or of another origin: an empty box of their size stands
// there), frame addresses, media. Should anything be left over, the print
// view itself loads nothing from the network (see PrintViewFilter.h); a
// content security policy, first in the document's head, says the same.
//
// Its value is {html, fonts}: the document, and the font-family lists its
// elements use (of the first few thousand: enough to find the page's fonts,
// see PrintFonts.h, without holding a long page up).
#include <cstddef>
#include <string>
#include <vector>

namespace platform::webkit {

inline constexpr const char kPrintSnapshotWorld[] = "station-shell-print";

// The largest snapshot printed, in bytes of its markup (UTF-8), the pictures
// drawn into it included. The fee desk's receipt is some 40 kB, a 30-page
// report of 1500 table rows about 1 MB; a photo drawn in full (a 12-megapixel
// picture is a PNG of some 20 MB as a data: address) still fits. Larger is
// not a page a desk prints: the Print is answered with the failure at once,
// before the snapshot is copied on, and the queue's limit of jobs times this
// bounds what the shell holds for prints.
inline constexpr std::size_t kMaxPrintSnapshotBytes = std::size_t{32} << 20;

// What the snapshot gives: the document, and the font families it uses.
struct PrintSnapshot {
  std::string html;
  std::vector<std::string> families;
  // The size of a document left out because it was over kMaxPrintSnapshotBytes
  // (html is empty then); 0 when it came.
  std::size_t oversizedBytes = 0;
};

// A function of the virtual hosts (see AssetUris.h), whose files may stay
// addresses.
inline constexpr const char kPrintSnapshotFunction[] = R"JS(function (assetHosts) {
  var FRAME_LEVELS = 3;
  function isAssetAddress(address) {
    try {
      var url = new URL(address);
      return (url.protocol === "http:" || url.protocol === "https:") && url.port === "" &&
          assetHosts.indexOf(url.hostname) >= 0;
    } catch (e) {
      return false;
    }
  }
  function rulesOf(sheet) {
    try {
      return Array.prototype.map.call(sheet.cssRules, function (r) { return r.cssText; }).join("\n");
    } catch (e) {
      return null;
    }
  }
  function emptyBoxFor(from, to) {
    // No source: nothing to fetch. The box keeps its place on the page.
    ["src", "srcset", "sizes"].forEach(function (name) { to.removeAttribute(name); });
    to.setAttribute("alt", "");
    to.style.width = from.offsetWidth + "px";
    to.style.height = from.offsetHeight + "px";
    to.style.display = getComputedStyle(from).display === "block" ? "block" : "inline-block";
  }
  function pictureOf(image) {
    if (!image.complete || !image.naturalWidth) return null;
    try {
      var canvas = image.ownerDocument.createElement("canvas");
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      canvas.getContext("2d").drawImage(image, 0, 0);
      return canvas.toDataURL();  // throws for a picture of another origin
    } catch (e) {
      return null;
    }
  }
  function snapshotOf(doc, level) {
    var live = doc.documentElement;
    if (!live) return "";
    // Copied into a document of no window: there nothing it names loads (a
    // clone in the page's own document would fetch, say, a picture's <img src>
    // once its <source> is taken out), and no script of the page's runs.
    var inert = doc.implementation.createHTMLDocument("");
    var copy = inert.importNode(live, true);
    var kinds = "input, textarea, select, canvas, style, img, iframe, frame, link";
    var originals = live.querySelectorAll(kinds);
    var copies = copy.querySelectorAll(kinds);
    for (var i = 0; i < originals.length && i < copies.length; i++) {
      var from = originals[i], to = copies[i];
      switch (from.localName) {
        case "input":
          if (from.type === "checkbox" || from.type === "radio") {
            if (from.checked) to.setAttribute("checked", ""); else to.removeAttribute("checked");
          } else if (from.type === "image") {
            to.setAttribute("type", "button");
            to.removeAttribute("src");
          } else if (from.type !== "file") {
            to.setAttribute("value", from.value);
          }
          break;
        case "textarea":
          to.textContent = from.value;
          break;
        case "select":
          for (var k = 0; k < from.options.length && k < to.options.length; k++) {
            if (from.options[k].selected) to.options[k].setAttribute("selected", "");
            else to.options[k].removeAttribute("selected");
          }
          break;
        case "canvas":
          try {
            var drawn = inert.createElement("img");
            drawn.src = from.toDataURL();
            for (var a = 0; a < from.attributes.length; a++) {
              drawn.setAttribute(from.attributes[a].name, from.attributes[a].value);
            }
            to.replaceWith(drawn);
          } catch (e) {
            to.replaceWith(inert.createElement("span"));
          }
          break;
        case "img":
          var picture = pictureOf(from);
          if (picture) {
            to.removeAttribute("srcset");
            to.removeAttribute("sizes");
            to.removeAttribute("loading");
            to.setAttribute("src", picture);
          } else if (!(from.complete && from.naturalWidth && isAssetAddress(from.currentSrc))) {
            emptyBoxFor(from, to);
          } else {
            to.removeAttribute("srcset");
            to.setAttribute("src", from.currentSrc);
          }
          break;
        case "style":
          if (from.sheet) {
            var text = rulesOf(from.sheet);
            if (text !== null) to.textContent = text;
          }
          break;
        case "link":
          var rel = (from.rel || "").toLowerCase().split(/\s+/);
          if (rel.indexOf("stylesheet") < 0) {
            to.remove();
          } else if (from.sheet && rulesOf(from.sheet) !== null) {
            var style = inert.createElement("style");
            if (from.media) style.setAttribute("media", from.media);
            style.textContent = rulesOf(from.sheet);
            to.replaceWith(style);
          } else if (!isAssetAddress(from.href)) {
            to.remove();
          }
          break;
        case "iframe":
        case "frame":
          var inner = null;
          try {
            inner = from.contentDocument;
          } catch (e) {}
          to.removeAttribute("src");
          if (to.localName === "iframe") {
            to.setAttribute("srcdoc", inner && level < FRAME_LEVELS ? snapshotOf(inner, level + 1) : "");
          }
          break;
      }
    }
    copy.querySelectorAll("script, noscript, video, audio, object, embed, source, track, portal")
        .forEach(function (e) { e.remove(); });
    copy.querySelectorAll("meta[http-equiv]").forEach(function (e) {
      if (e.getAttribute("http-equiv").trim().toLowerCase() === "refresh") e.remove();
    });
    // The head goes first, where the parser reads the policy and the base
    // (a page may have moved its head after its body).
    var head = copy.querySelector("head");
    if (!head) head = inert.createElement("head");
    copy.insertBefore(head, copy.firstChild);
    (doc.adoptedStyleSheets || []).forEach(function (sheet) {
      var text = rulesOf(sheet);
      if (text === null) return;
      var style = inert.createElement("style");
      style.textContent = text;
      head.appendChild(style);
    });
    if (!copy.querySelector("base[href]")) {
      var base = inert.createElement("base");
      base.setAttribute("href", doc.baseURI);
      head.insertBefore(base, head.firstChild);
    }
    var hosts = assetHosts.map(function (h) { return "http://" + h + " https://" + h; }).join(" ");
    var local = hosts ? " station-assets: " + hosts : "";
    var policy = inert.createElement("meta");
    policy.setAttribute("http-equiv", "Content-Security-Policy");
    policy.setAttribute("content", "default-src 'none'; img-src data:" + local +
        "; style-src 'unsafe-inline'" + local + "; font-src data:" + local);
    head.insertBefore(policy, head.firstChild);
    var doctype = doc.doctype ? "<!DOCTYPE " + doc.doctype.name + ">" : "";
    return doctype + copy.outerHTML;
  }
  var families = {};
  var elements = document.getElementsByTagName("*");
  for (var e = 0; e < elements.length && e < 4000; e++) {
    families[getComputedStyle(elements[e]).fontFamily] = true;
  }
  return { html: snapshotOf(document, 0), fonts: Object.keys(families) };
})JS";

// The script that takes the snapshot, for a view whose virtual hosts are hosts.
inline std::string PrintSnapshotScript(const std::vector<std::string>& hosts) {
  std::string list;
  for (const std::string& host : hosts) {
    // Host names only (letters, digits, dots, dashes): nothing to escape.
    if (host.empty() ||
        host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") != std::string::npos) {
      continue;
    }
    list += (list.empty() ? "\"" : ",\"") + host + "\"";
  }
  return std::string("(") + kPrintSnapshotFunction + ")([" + list + "])";
}

}  // namespace platform::webkit
