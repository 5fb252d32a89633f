#pragma once
// The page as it stands, as a document that needs no script: what a print
// view (a view of its own, in a web process of its own) lays out and renders,
// so that the page's own web process never stops for a print.
//
// Run in a script world of the shell's own (the page's scripts cannot change
// what it calls). It keeps what lives outside the markup: the values of form
// fields, the pictures of canvases, style rules added by script (CSS-in-JS
// libraries add theirs with insertRule) and constructed style sheets. Scripts
// and noscript blocks are left out; a base address keeps relative addresses
// pointing where they pointed.
//
// Its value is {html, fonts}: the document, and the font-family lists its
// elements use (of the first few thousand: enough to find the page's fonts,
// see PrintFonts.h, without holding a long page up).
namespace platform::webkit {

inline constexpr const char kPrintSnapshotWorld[] = "station-shell-print";

inline constexpr const char kPrintSnapshotScript[] = R"JS((function () {
  var doc = document;
  var live = doc.documentElement;
  var copy = live.cloneNode(true);
  var fields = "input, textarea, select, canvas, style";
  var originals = live.querySelectorAll(fields);
  var copies = copy.querySelectorAll(fields);
  function rulesOf(sheet) {
    try {
      return Array.prototype.map.call(sheet.cssRules, function (r) { return r.cssText; }).join("\n");
    } catch (e) {
      return null;
    }
  }
  for (var i = 0; i < originals.length && i < copies.length; i++) {
    var from = originals[i], to = copies[i];
    switch (from.localName) {
      case "input":
        if (from.type === "checkbox" || from.type === "radio") {
          if (from.checked) to.setAttribute("checked", ""); else to.removeAttribute("checked");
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
          var picture = doc.createElement("img");
          picture.src = from.toDataURL();
          for (var a = 0; a < from.attributes.length; a++) {
            picture.setAttribute(from.attributes[a].name, from.attributes[a].value);
          }
          to.replaceWith(picture);
        } catch (e) {}
        break;
      case "style":
        if (from.sheet) {
          var text = rulesOf(from.sheet);
          if (text !== null) to.textContent = text;
        }
        break;
    }
  }
  var head = copy.querySelector("head");
  if (!head) {
    head = doc.createElement("head");
    copy.insertBefore(head, copy.firstChild);
  }
  (doc.adoptedStyleSheets || []).forEach(function (sheet) {
    var text = rulesOf(sheet);
    if (text === null) return;
    var style = doc.createElement("style");
    style.textContent = text;
    head.appendChild(style);
  });
  copy.querySelectorAll("script, noscript").forEach(function (e) { e.remove(); });
  if (!copy.querySelector("base[href]")) {
    var base = doc.createElement("base");
    base.setAttribute("href", doc.baseURI);
    head.insertBefore(base, head.firstChild);
  }
  var families = {};
  var elements = live.getElementsByTagName("*");
  for (var e = 0; e < elements.length && e < 4000; e++) {
    families[getComputedStyle(elements[e]).fontFamily] = true;
  }
  var doctype = doc.doctype ? "<!DOCTYPE " + doc.doctype.name + ">" : "";
  return { html: doctype + copy.outerHTML, fonts: Object.keys(families) };
})())JS";

}  // namespace platform::webkit
