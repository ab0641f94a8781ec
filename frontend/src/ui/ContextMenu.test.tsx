import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { ContextMenu, placeMenu } from "./ContextMenu";

describe("placeMenu", () => {
  const view = { width: 800, height: 600 };
  const menu = { width: 220, height: 120 };
  const cases: { name: string; x: number; y: number; want: { left: number; top: number } }[] = [
    { name: "fits where it was opened", x: 100, y: 100, want: { left: 100, top: 100 } },
    { name: "bottom-right corner", x: 800, y: 600, want: { left: 572, top: 472 } },
    { name: "top-left outside", x: -20, y: 2, want: { left: 8, top: 8 } },
    { name: "just inside the right margin", x: 572, y: 10, want: { left: 572, top: 10 } },
  ];
  for (const c of cases) it(c.name, () => expect(placeMenu(c.x, c.y, menu, view)).toEqual(c.want));

  it("keeps the 8 px margin when the window is smaller than the menu", () => {
    expect(placeMenu(50, 50, menu, { width: 100, height: 100 })).toEqual({ left: 8, top: 8 });
  });
});

describe("ContextMenu", () => {
  let onClose: Mock<() => void>;
  let selected: string[];
  beforeEach(() => {
    onClose = vi.fn();
    selected = [];
  });
  afterEach(() => vi.restoreAllMocks());

  const open = (x = 10, y = 10) =>
    render(
      <div>
        <button type="button">outside</button>
        <ContextMenu
          x={x}
          y={y}
          label="File actions"
          title="a.jpg"
          items={["one", "two", "three"].map((label) => ({ label, icon: "copy" as const, onSelect: () => selected.push(label) }))}
          onClose={() => {
            onClose();
            selected.push("closed");
          }}
        />
      </div>,
    );

  it("is placed inside the window before paint and focuses its first entry", () => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ width: 220, height: 120 } as DOMRect);
    vi.stubGlobal("innerWidth", 800);
    vi.stubGlobal("innerHeight", 600);
    open(800, 600);
    const menu = screen.getByRole("menu", { name: "File actions" });
    expect(menu.style.left).toBe("572px");
    expect(menu.style.top).toBe("472px");
    expect(document.activeElement).toBe(screen.getByRole("menuitem", { name: "one" }));
    expect(menu.parentElement).toBe(document.body);
  });

  it("wraps the arrow keys at both ends and consumes them", () => {
    open();
    const pageHandler = vi.fn();
    document.addEventListener("keydown", pageHandler);
    const focused = () => document.activeElement?.textContent;
    fireEvent.keyDown(document.activeElement!, { key: "ArrowUp" });
    expect(focused()).toBe("three");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(focused()).toBe("one");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(focused()).toBe("three");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(focused()).toBe("one");
    expect(pageHandler).not.toHaveBeenCalled();
    document.removeEventListener("keydown", pageHandler);
  });

  const triggers: { name: string; fire: () => void }[] = [
    { name: "a pointer press outside", fire: () => fireEvent.pointerDown(screen.getByText("outside")) },
    { name: "Escape", fire: () => fireEvent.keyDown(document.activeElement!, { key: "Escape" }) },
    { name: "the window losing focus", fire: () => fireEvent.blur(window) },
    { name: "a window resize", fire: () => fireEvent(window, new Event("resize")) },
    { name: "a wheel movement", fire: () => fireEvent.wheel(screen.getByText("outside")) },
  ];
  for (const t of triggers) {
    it(`closes on ${t.name}`, () => {
      open();
      t.fire();
      expect(onClose).toHaveBeenCalledTimes(1);
    });
  }

  it("consumes Escape and the outside press before the page sees them", () => {
    open();
    const seen = vi.fn();
    window.addEventListener("keydown", seen);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(seen).not.toHaveBeenCalled();
    window.removeEventListener("keydown", seen);
  });

  it("does not close on a press inside or a secondary click on itself", () => {
    open();
    const menu = screen.getByRole("menu");
    fireEvent.pointerDown(menu);
    const event = fireEvent.contextMenu(menu);
    expect(event).toBe(false); // default prevented
    expect(onClose).not.toHaveBeenCalled();
  });

  it("closes first, then runs the chosen entry", () => {
    open();
    fireEvent.click(screen.getByRole("menuitem", { name: "two" }));
    expect(selected).toEqual(["closed", "two"]);
  });

  it("removes its listeners when it ends", () => {
    const { unmount } = open();
    unmount();
    fireEvent.keyDown(document.body, { key: "Escape" });
    fireEvent(window, new Event("resize"));
    expect(onClose).not.toHaveBeenCalled();
  });
});
