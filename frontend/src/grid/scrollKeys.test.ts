import { afterEach, describe, expect, it } from "vitest";
import { takesScrollKey } from "./scrollKeys";

// The page as the grid lives in it: the header's buttons, the grid's scroller with a tile, and a
// search field; `extra` adds what a case opens over it.
function page(extra = "") {
  document.body.innerHTML = `
    <header><button id="nav">Library</button><a id="link" href="#x">Help</a></header>
    <div id="scroller" tabindex="-1"><button id="tile">item0001.png</button></div>
    <input id="search" type="text">
    ${extra}`;
  return document.getElementById("scroller")!;
}

function press(targetId: string | null, key: string, init: KeyboardEventInit = {}) {
  const target = targetId === null ? document.body : document.getElementById(targetId)!;
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  let taken: boolean | null = null;
  const scroller = document.getElementById("scroller")!;
  const look = (e: KeyboardEvent) => (taken = takesScrollKey(e, scroller));
  window.addEventListener("keydown", look);
  target.dispatchEvent(event);
  window.removeEventListener("keydown", look);
  return taken;
}

afterEach(() => (document.body.innerHTML = ""));

describe("takesScrollKey", () => {
  const cases: { name: string; target: string | null; key: string; init?: KeyboardEventInit; extra?: string; want: boolean }[] = [
    { name: "Page Down with nothing focused", target: null, key: "PageDown", want: true },
    { name: "End with nothing focused", target: null, key: "End", want: true },
    { name: "the down arrow with nothing focused", target: null, key: "ArrowDown", want: true },
    { name: "Space with nothing focused", target: null, key: " ", want: true },
    { name: "Home on a header button", target: "nav", key: "Home", want: true },
    { name: "Page Up on a link", target: "link", key: "PageUp", want: true },
    { name: "Space on a header button presses it instead", target: "nav", key: " ", want: false },
    { name: "a key inside the grid is the engine's already", target: "tile", key: "PageDown", want: false },
    { name: "a text field keeps its keys", target: "search", key: "End", want: false },
    { name: "a key that does not scroll", target: null, key: "a", want: false },
    { name: "with Control", target: null, key: "End", init: { ctrlKey: true }, want: false },
    { name: "with Alt", target: null, key: "ArrowDown", init: { altKey: true }, want: false },
    { name: "while a dialog is open", target: null, key: "PageDown", extra: '<div role="dialog" aria-modal="true"></div>', want: false },
    { name: "while a menu is open", target: null, key: "ArrowDown", extra: '<div role="menu"></div>', want: false },
    { name: "on a button inside a dialog", target: "close", key: "End", extra: '<div role="dialog"><button id="close">Close</button></div>', want: false },
  ];
  for (const c of cases) {
    it(c.name, () => {
      page(c.extra);
      expect(press(c.target, c.key, c.init)).toBe(c.want);
    });
  }

  it("leaves a key someone handled on its way", () => {
    page();
    const handled = (e: KeyboardEvent) => e.preventDefault();
    document.body.addEventListener("keydown", handled);
    expect(press(null, "PageDown")).toBe(false);
    document.body.removeEventListener("keydown", handled);
  });
});
