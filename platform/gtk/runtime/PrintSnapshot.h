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
// style sheets, the rules of the page's own style sheets (imported ones in
// place of their @import), and open shadow roots as the screen composes them
// (declared in the markup, with their adopted sheets; slots fill from the
// host's children). Frames of the page's origin come as documents of their
// own (srcdoc), to a few levels. What style rules, inline styles and SVG
// references name (web fonts, background, border, list and content pictures,
// image-set candidates, SVG <image> and <use> files; WebKit draws no <use>
// of a data: address, so such a <use> prints empty) and the faces made with the
// FontFace API are tokens (kPrintResourceToken): the user-interface process
// fills in the data the page's document holds for them.
//
// What would make the print view fetch or go anywhere is left out: scripts,
// noscript blocks, a meta refresh, sources of images it could not draw
// (not loaded yet, or of another origin: an empty box of their size stands
// there), frame addresses, media. Should anything be left over, the print
// view itself loads nothing from the network (see PrintViewFilter.h); a
// content security policy, first in the document's head, says the same.
//
// Its value is {html, fonts, resources}: the document, the font-family lists
// of its first few thousand elements (enough to find the page's fonts, see
// PrintFonts.h, without holding a long page up), and the addresses its tokens
// stand for.
#include <cstddef>
#include <cstdint>
#include <memory>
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
  // The addresses its tokens stand for (see kPrintResourceToken), by number.
  std::vector<std::string> resources;
  // The size of a document left out because it was over kMaxPrintSnapshotBytes
  // (html is empty then); 0 when it came.
  std::size_t oversizedBytes = 0;
  // The page had as many prints waiting as it may (see PrintsWaiting.h): no
  // snapshot was taken, and the print is refused.
  bool pageHasWaiting = false;
  std::uint64_t serial = 0;  // the print's among the page's waiting (0: refused, or none)
  // The page's web process counts the print as waiting until the last holder
  // of this lets go (the job ended, or the snapshot was dropped): then it is
  // told. Empty for a snapshot the user-interface process took itself.
  std::shared_ptr<void> release;
};

// A function of the virtual hosts (see AssetUris.h), whose files may stay
// addresses.
// What stands in the snapshot's markup for a resource the page loaded (a web
// font, a style-sheet picture, an SVG reference): this prefix and the
// resource's number in the snapshot's list. The user-interface process puts the
// resource's data in its place (see PrintResources.h), read from the page's
// own document, never fetched again.
inline constexpr const char kPrintResourceToken[] = "station-shell-resource:";

// A function of the virtual hosts (see AssetUris.h), whose files may stay
// addresses, and of the [family, source] notes of the faces the page made
// with the FontFace API (see webprocess/FontFaceRecord.h).
inline constexpr const char kPrintSnapshotFunction[] = R"JS(function (assetHosts, notedFaces) {
  var FRAME_LEVELS = 3, SHADOW_LEVELS = 16, IMPORT_LEVELS = 4;
  var SVG = "http://www.w3.org/2000/svg", XLINK = "http://www.w3.org/1999/xlink";
  var TOKEN = "station-shell-resource:";
  var resources = [], numbers = {};
  function isAssetAddress(address) {
    try {
      var url = new URL(address);
      return (url.protocol === "http:" || url.protocol === "https:") && url.port === "" &&
          assetHosts.indexOf(url.hostname) >= 0;
    } catch (e) {
      return false;
    }
  }
  // The address a resource of the page is printed from: its token, or null to
  // keep it (a fragment of this document, data the markup holds, a virtual host).
  function localAddress(address, base) {
    if (/^\s*(#|data:|blob:|about:|$)/i.test(address)) return null;
    var absolute;
    try {
      absolute = new URL(address, base).href;
    } catch (e) {
      return "data:,";
    }
    if (isAssetAddress(absolute)) return null;
    var hash = absolute.indexOf("#");
    var fragment = hash < 0 ? "" : absolute.substring(hash);
    if (hash >= 0) absolute = absolute.substring(0, hash);
    if (!(absolute in numbers)) {
      numbers[absolute] = resources.length;
      resources.push(absolute);
    }
    return TOKEN + numbers[absolute] + fragment;
  }
  var URL_PATTERN = /url\(\s*(?:"((?:[^"\\]|\\.)*)"|'((?:[^'\\]|\\.)*)'|([^)"'\s]*))\s*\)/gi;
  function localCss(text, base) {
    if (text.indexOf("url(") < 0 && text.indexOf("URL(") < 0) return text;
    return text.replace(URL_PATTERN, function (whole, quoted, single, bare) {
      var address = quoted !== undefined ? quoted : single !== undefined ? single : bare;
      var local = localAddress(address.replace(/\\(.)/g, "$1"), base);
      return local === null ? whole : 'url("' + local + '")';
    });
  }
  // The print view runs no script, so no custom element is defined there:
  // rules for elements not yet defined (which hide a component until its
  // script has run) would hide what the screen shows.
  function definedAsOnScreen(rule) {
    if (rule.indexOf(":defined") < 0) return rule;
    return rule.replace(/:not\(\s*:defined\s*\)/g, ":not(*)").replace(/:defined\b/g, ":is(*)");
  }
  function rulesOf(sheet, base, level) {
    try {
      var own = sheet.href || base;
      return Array.prototype.map.call(sheet.cssRules, function (r) {
        // An imported sheet's rules stand in for its @import, which would fetch.
        if (r.type === CSSRule.IMPORT_RULE) {
          var inner = r.styleSheet && level < IMPORT_LEVELS ? rulesOf(r.styleSheet, own, level + 1) : null;
          if (inner === null) return "";
          return r.media && r.media.length ? "@media " + r.media.mediaText + " {\n" + inner + "\n}" : inner;
        }
        return definedAsOnScreen(localCss(r.cssText, own));
      }).join("\n");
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
  function styleOf(inert, text) {
    var style = inert.createElement("style");
    style.textContent = text;
    return style;
  }
  // Fills copy (a copy of live: a document's root element, or the children
  // of a shadow root) with what lives outside live's markup.
  function fillCopy(live, copy, inert, doc, level, shadowLevel) {
    var base = doc.baseURI;
    var originals = live.querySelectorAll("*");
    var copies = copy.querySelectorAll("*");
    for (var i = 0; i < originals.length && i < copies.length; i++) {
      var from = originals[i], to = copies[i];
      var inline = to.getAttribute("style");
      if (inline) to.setAttribute("style", localCss(inline, base));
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
        case "image":
        case "use":
        case "feImage":
          if (from.namespaceURI !== SVG) break;
          ["href", XLINK].forEach(function (space) {
            var name = space === XLINK ? "xlink:href" : "href";
            var value = space === XLINK ? to.getAttributeNS(XLINK, "href") : to.getAttribute("href");
            if (value === null) return;
            var local = localAddress(value, base);
            if (local === null) return;
            if (space === XLINK) to.setAttributeNS(XLINK, name, local); else to.setAttribute(name, local);
          });
          break;
        case "style":
          if (from.sheet) {
            var text = rulesOf(from.sheet, base, 0);
            if (text !== null) to.textContent = text;
          }
          break;
        case "link":
          var rel = (from.rel || "").toLowerCase().split(/\s+/);
          var rules = from.sheet ? rulesOf(from.sheet, base, 0) : null;
          if (rel.indexOf("stylesheet") < 0) {
            to.remove();
          } else if (rules !== null) {
            var style = styleOf(inert, rules);
            if (from.media) style.setAttribute("media", from.media);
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
      // An open shadow root prints as the screen composes it: its own tree,
      // declared in the markup, with the host's children in its slots.
      var root = from.shadowRoot;
      if (root && shadowLevel < SHADOW_LEVELS) {
        var declared = inert.createElement("template");
        declared.setAttribute("shadowrootmode", root.mode);
        for (var c = root.firstChild; c; c = c.nextSibling) {
          declared.content.appendChild(inert.importNode(c, true));
        }
        fillCopy(root, declared.content, inert, doc, level, shadowLevel + 1);
        (root.adoptedStyleSheets || []).forEach(function (sheet) {
          var text = rulesOf(sheet, base, 0);
          if (text !== null) declared.content.appendChild(styleOf(inert, text));
        });
        to.insertBefore(declared, to.firstChild);
      }
    }
    copy.querySelectorAll("script, noscript, video, audio, object, embed, source, track, portal")
        .forEach(function (e) { e.remove(); });
    copy.querySelectorAll("meta[http-equiv]").forEach(function (e) {
      if (e.getAttribute("http-equiv").trim().toLowerCase() === "refresh") e.remove();
    });
  }
  // The faces the page made with the FontFace API and has loaded, as rules.
  function notedFaceRules() {
    var loaded = {};
    try {
      document.fonts.forEach(function (face) {
        if (face.status === "loaded") loaded[face.family.replace(/^["']|["']$/g, "")] = face;
      });
    } catch (e) {}
    return notedFaces.map(function (note) {
      var face = loaded[note[0]];
      if (!face || /[<>{};]/.test(note[1])) return "";
      return "@font-face { font-family: " + JSON.stringify(note[0]) + "; src: " +
          localCss(note[1], document.baseURI) + "; font-weight: " + face.weight +
          "; font-style: " + face.style + "; }";
    }).join("\n");
  }
  function snapshotOf(doc, level) {
    var live = doc.documentElement;
    if (!live) return "";
    // Copied into a document of no window: there nothing it names loads (a
    // clone in the page's own document would fetch, say, a picture's <img src>
    // once its <source> is taken out), and no script of the page's runs.
    var inert = doc.implementation.createHTMLDocument("");
    var copy = inert.importNode(live, true);
    fillCopy(live, copy, inert, doc, level, 0);
    // The head goes first, where the parser reads the policy and the base
    // (a page may have moved its head after its body).
    var head = copy.querySelector("head");
    if (!head) head = inert.createElement("head");
    copy.insertBefore(head, copy.firstChild);
    (doc.adoptedStyleSheets || []).forEach(function (sheet) {
      var text = rulesOf(sheet, doc.baseURI, 0);
      if (text !== null) head.appendChild(styleOf(inert, text));
    });
    if (level === 0 && notedFaces.length) head.appendChild(styleOf(inert, notedFaceRules()));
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
  var html = snapshotOf(document, 0);
  return { html: html, fonts: Object.keys(families), resources: resources };
})JS";

// The script that takes the snapshot, for a view whose virtual hosts are
// hosts; notedFaces: the page's FontFace notes as a JSON array.
inline std::string PrintSnapshotScript(const std::vector<std::string>& hosts,
                                       const std::string& notedFaces = "[]") {
  std::string list;
  for (const std::string& host : hosts) {
    // Host names only (letters, digits, dots, dashes): nothing to escape.
    if (host.empty() ||
        host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") != std::string::npos) {
      continue;
    }
    list += (list.empty() ? "\"" : ",\"") + host + "\"";
  }
  return std::string("(") + kPrintSnapshotFunction + ")([" + list + "], " + notedFaces + ")";
}

}  // namespace platform::webkit
