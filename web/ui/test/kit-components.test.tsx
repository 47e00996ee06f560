// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { HighlightedText, Icon, Kbd, Listbox, Modal, type ListboxHandle } from "../src/index";
import { inAct, key, render } from "./render";
import { createRef, useState } from "react";

afterEach(() => {
  document.body.replaceChildren();
  vi.restoreAllMocks();
});

describe("icons", () => {
  it("draws the fallback glyph for an unknown name and warns once per name", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { container } = render(
      <>
        <Icon name="nope" />
        <Icon name="nope" />
        <Icon name="folder" title="Folder" />
      </>,
    );
    const [first, second, known] = container.querySelectorAll("svg");
    expect(first!.getAttribute("data-icon-fallback")).toBe("nope");
    expect(second!.getAttribute("data-icon-fallback")).toBe("nope");
    expect(first!.getAttribute("aria-hidden")).toBe("true");
    expect(known!.getAttribute("data-icon")).toBe("folder");
    expect(known!.getAttribute("role")).toBe("img");
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith('[@corvane/ui] Unknown icon name "nope"; rendering the fallback glyph.');
  });
});

describe("Kbd", () => {
  it("shows odd shortcut texts without throwing", () => {
    const { container } = render(
      <>
        <Kbd keys="" />
        <Kbd keys="+" />
        <Kbd keys="Mod++" platform="Linux" />
      </>,
    );
    const groups = [...container.querySelectorAll(".cr-kbd-group")].map((group) => [...group.querySelectorAll("kbd.cr-kbd")].map((k) => k.textContent));
    expect(groups).toEqual([[], ["+"], ["Ctrl", "+"]]);
  });
});

describe("HighlightedText", () => {
  it("merges overlapping ranges into one mark and draws names as text", () => {
    const name = "<img src=x onerror=alert(1)>";
    const { container } = render(
      <>
        <HighlightedText text="abcdefgh" ranges={[[0, 3], [2, 5]]} />
        <HighlightedText text={name} ranges={[[9, 4], [-2, 1], [50, 60]]} />
      </>,
    );
    const [first, second] = container.children;
    expect([...first!.querySelectorAll("mark.cr-mark")].map((m) => m.textContent)).toEqual(["abcde"]);
    expect(first!.textContent).toBe("abcdefgh");
    expect(second!.textContent).toBe(name);
    expect(container.querySelector("img")).toBeNull();
    expect([...second!.querySelectorAll("mark")].map((m) => m.textContent)).toEqual(["<", " src="]);
  });
});

describe("Listbox", () => {
  it("ignores arrows and Enter when every item is disabled", () => {
    const onSelect = vi.fn();
    const onActive = vi.fn();
    const ref = createRef<ListboxHandle>();
    const items = ["one", "two", "three"].map((label) => ({ id: label, label, disabled: true }));
    render(<Listbox ref={ref} items={items} onSelect={onSelect} onActiveIndexChange={onActive} aria-label="Things" />);
    const list = document.querySelector<HTMLElement>('[role="listbox"]')!;
    list.focus();
    for (const name of ["ArrowDown", "ArrowUp", "Enter"]) key(name);
    expect(onSelect).not.toHaveBeenCalled();
    expect(onActive).not.toHaveBeenCalled();
  });

  it("moves, selects and reports keys through its handle", () => {
    const onSelect = vi.fn();
    const ref = createRef<ListboxHandle>();
    function Steered() {
      const [active, setActive] = useState(0);
      const items = ["Alpha", "Beta", "Gamma"].map((label, index) => ({ id: label, label, disabled: index === 1, section: index < 2 ? "First" : "Second" }));
      return <Listbox ref={ref} items={items} activeIndex={active} onActiveIndexChange={setActive} onSelect={(item) => onSelect(item.label)} />;
    }
    const { container } = render(<Steered />);
    expect([...container.querySelectorAll(".cr-listbox__section")].map((h) => h.textContent)).toEqual(["First", "Second"]);
    const event = new KeyboardEvent("keydown", { key: "ArrowDown", cancelable: true });
    let handled = false;
    inAct(() => {
      handled = ref.current!.handleKeyDown(event);
    });
    expect(handled).toBe(true);
    expect(event.defaultPrevented).toBe(true);
    const active = container.querySelector('[role="option"][aria-selected="true"]');
    expect(active?.textContent).toBe("Gamma");
    expect(active?.id).toMatch(/-option-2$/);
    expect(ref.current!.handleKeyDown(new KeyboardEvent("keydown", { key: "a" }))).toBe(false);
    inAct(() => ref.current!.selectActive());
    expect(onSelect).toHaveBeenCalledWith("Gamma");
  });

  it("draws only the visible rows and six more on each side when windowed", () => {
    const items = Array.from({ length: 10_000 }, (_, index) => ({ id: String(index), label: `Note ${index}` }));
    const { container } = render(<Listbox items={items} itemHeight={36} maxHeight={360} aria-label="Notes" />);
    const rows = container.querySelectorAll('[role="option"]');
    expect(rows.length).toBe(17);
    expect(rows[rows.length - 1]!.getAttribute("aria-posinset")).toBe("17");
    expect(container.querySelector<HTMLElement>(".cr-listbox__sizer")!.style.height).toBe("360000px");
  });

  it("takes pointing and clicks on its options, and redraws an option whose item changes", () => {
    const onSelect = vi.fn();
    let setItems: (items: { id: string; label: string; disabled?: boolean; highlight?: [number, number][] }[]) => void = () => undefined;
    function Host() {
      const [items, set] = useState<{ id: string; label: string; disabled?: boolean; highlight?: [number, number][] }[]>([
        { id: "a", label: "Alpha" },
        { id: "b", label: "Beta", disabled: true },
        { id: "c", label: "Gamma", highlight: [[0, 1]] },
      ]);
      setItems = set;
      return <Listbox items={items} onSelect={(item, index) => onSelect(item.label, index)} aria-label="Things" />;
    }
    const { container } = render(<Host />);
    const option = (index: number) => container.querySelectorAll<HTMLElement>('[role="option"]')[index]!;
    const mark = (text: Element) => text.querySelector("mark")?.textContent ?? null;
    inAct(() => option(2).querySelector("mark")!.dispatchEvent(new MouseEvent("pointermove", { bubbles: true })));
    expect(option(2).getAttribute("aria-selected")).toBe("true");
    inAct(() => option(1).dispatchEvent(new MouseEvent("pointermove", { bubbles: true })));
    expect(option(2).getAttribute("aria-selected")).toBe("true");
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true });
    inAct(() => option(0).dispatchEvent(press));
    expect(press.defaultPrevented).toBe(true);
    inAct(() => option(1).click());
    inAct(() => option(0).querySelector("span")!.click());
    expect(onSelect.mock.calls).toEqual([["Alpha", 0]]);
    // Each option shows the item now at its place, whatever it showed before.
    inAct(() => setItems([{ id: "c", label: "Gamma", highlight: [[1, 3]] }, { id: "a", label: "Alpha" }]));
    expect(mark(option(0))).toBe("am");
    expect(option(1).textContent).toBe("Alpha");
    expect([option(0).getAttribute("aria-posinset"), option(1).getAttribute("aria-setsize")]).toEqual(["1", "2"]);
    inAct(() => option(1).click());
    expect(onSelect.mock.calls.at(-1)).toEqual(["Alpha", 1]);
  });

  it("shows its empty message for no items", () => {
    const { container } = render(<Listbox items={[]} emptyMessage="Nothing matches" />);
    expect(container.textContent).toBe("Nothing matches");
    expect(container.querySelector('[role="listbox"]')!.hasAttribute("aria-activedescendant")).toBe(false);
  });
});

describe("Modal", () => {
  it("closes only the later of two on Escape and gives the body its overflow back after both", () => {
    document.body.style.overflow = "scroll";
    const closeFirst = vi.fn();
    const closeSecond = vi.fn();
    const view = render(
      <>
        <Modal open title="First" onClose={closeFirst}>
          <button type="button">one</button>
        </Modal>
        <Modal open title="Second" onClose={closeSecond}>
          <button type="button">two</button>
        </Modal>
      </>,
    );
    expect(document.body.style.overflow).toBe("hidden");
    key("Escape");
    expect(closeSecond).toHaveBeenCalledTimes(1);
    expect(closeFirst).not.toHaveBeenCalled();
    view.rerender(
      <Modal open title="First" onClose={closeFirst}>
        <button type="button">one</button>
      </Modal>,
    );
    expect(document.body.style.overflow).toBe("hidden");
    key("Escape");
    expect(closeFirst).toHaveBeenCalledTimes(1);
    view.rerender(null);
    expect(document.body.style.overflow).toBe("scroll");
  });
});
