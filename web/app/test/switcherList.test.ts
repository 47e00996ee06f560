// @vitest-environment jsdom
import { splitByRanges } from "@corvane/ui";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SwitcherList } from "../src/palette/switcherList";
import type { SwitcherRow } from "../src/palette/switcherRows";

afterEach(() => {
  document.body.innerHTML = "";
});

/** A list two least rows high (24 px each): a keystroke draws two rows at once. */
function mount(): { list: SwitcherList; listbox: HTMLElement; results: HTMLElement; empty: HTMLElement } {
  const results = document.body.appendChild(document.createElement("div"));
  const listbox = results.appendChild(document.createElement("div"));
  listbox.id = "sw";
  const empty = listbox.appendChild(document.createElement("div"));
  const list = new SwitcherList({ list: listbox, empty, results, viewHeight: 48, platform: "Linux x86_64" });
  return { list, listbox, results, empty };
}

const open = (label: string, highlight?: [number, number][], secondary?: string): SwitcherRow => ({
  kind: "open",
  id: `${label}.md`,
  path: `${label}.md`,
  label,
  icon: "file-text",
  ...(highlight ? { highlight } : {}),
  ...(secondary ? { secondary } : {}),
});
const create = (query: string): SwitcherRow => ({ kind: "create", id: "\u0000create", query, label: `Create "${query}"`, icon: "file-plus" });

const options = (listbox: HTMLElement) => [...listbox.querySelectorAll<HTMLElement>('[role="option"]')];
const labels = (listbox: HTMLElement) => options(listbox).map((option) => option.querySelector(".cr-listbox__label")!.textContent);

describe("the switcher's list", () => {
  it("draws the new rows in view at once, keeps the options below until the rows settle, and drops options past the new rows", () => {
    const { list, listbox, results, empty } = mount();
    list.show(["a", "b", "c", "d", "e"].map((label) => open(label)), "x");
    expect(labels(listbox)).toEqual(["a", "b"]);
    expect(empty.hidden).toBe(true);
    list.settle();
    expect(labels(listbox)).toEqual(["a", "b", "c", "d", "e"]);
    const kept = options(listbox);

    list.show([open("v"), open("w"), open("x"), create("xy")], "xy");
    expect(results.getAttribute("data-query")).toBe("xy");
    expect(labels(listbox)).toEqual(["v", "w", "c", "d"]);
    expect(list.pending).toBe(true);
    // A click below the view takes the row its option shows.
    expect(list.rowAt(2)?.label).toBe("c");
    list.settle();
    expect(labels(listbox)).toEqual(["v", "w", "x", 'Create "xy"']);
    expect(options(listbox)).toEqual(kept.slice(0, 4));
    expect(options(listbox).map((option) => option.getAttribute("aria-setsize"))).toEqual(["4", "4", "4", "4"]);
    expect(options(listbox)[3]!.querySelector(".cr-listbox__meta")?.textContent).toBe("ShiftEnter");
    expect(options(listbox)[3]!.querySelector(".sh-switcher__glyph")?.getAttribute("data-glyph")).toBe("file-plus");

    list.show([], "");
    expect(options(listbox)).toEqual([]);
    expect(empty.hidden).toBe(false);
    expect(listbox.hasAttribute("aria-activedescendant")).toBe(false);
  });

  it("writes names and marks as text, over the label's own nodes where their kind stays", () => {
    const { list, listbox } = mount();
    const name = '<img src=x onerror="alert(1)">';
    list.show([open(name, [[0, 4]], "<b>folder</b>/")], "<img");
    const option = options(listbox)[0]!;
    const label = option.querySelector(".cr-listbox__label")!;
    expect(label.querySelector("img")).toBeNull();
    expect(label.querySelector("mark.cr-mark")?.textContent).toBe("<img");
    expect(label.textContent).toBe(name);
    expect(option.querySelector(".cr-listbox__secondary")?.textContent).toBe("<b>folder</b>/");
    const [mark, rest] = [...label.childNodes];

    list.show([open("Plan notes", [[0, 3]])], "pla");
    expect([...label.childNodes]).toEqual([mark, rest]);
    expect(label.innerHTML).toBe('<mark class="cr-mark">Pla</mark>n notes');
    expect(option.querySelector(".cr-listbox__secondary")).toBeNull();

    const cases: [[number, number][] | undefined, string][] = [
      [[[5, 10]], 'Plan <mark class="cr-mark">notes</mark>'],
      [[[0, 1], [5, 6]], '<mark class="cr-mark">P</mark>lan <mark class="cr-mark">n</mark>otes'],
      [undefined, "Plan notes"],
      // Ranges out of order, touching, past the text, empty or fractional are drawn as the kit's lists draw them.
      [[[5, 6], [0, 1]], '<mark class="cr-mark">P</mark>lan <mark class="cr-mark">n</mark>otes'],
      [[[0, 2], [2, 4]], '<mark class="cr-mark">Plan</mark> notes'],
      [[[8, 99]], 'Plan not<mark class="cr-mark">es</mark>'],
      [[[3, 3]], "Plan notes"],
      [[[1.5, 2.2]], 'P<mark class="cr-mark">la</mark>n notes'],
    ];
    for (const [ranges, html] of cases) {
      list.show([open("Plan notes", ranges)], "p");
      expect(label.innerHTML).toBe(html);
    }
  });

  it("steps, pages and chooses by keys as the kit's lists do, the rows below drawn first", () => {
    const { list, listbox } = mount();
    const rows = Array.from({ length: 30 }, (_, n) => open(`n${n}`));
    list.show(rows, "n");
    const chosen = vi.fn();
    const press = (key: string) => list.handleKey({ key, preventDefault: () => undefined }, chosen);
    const active = () => listbox.getAttribute("aria-activedescendant");
    expect(active()).toBe("sw-option-0");

    expect(press("ArrowUp")).toBe(true);
    expect(active()).toBe("sw-option-29");
    expect(options(listbox)).toHaveLength(30);
    expect(options(listbox)[29]!.getAttribute("aria-selected")).toBe("true");
    expect(options(listbox)[0]!.getAttribute("aria-selected")).toBe("false");
    press("ArrowDown");
    expect(active()).toBe("sw-option-0");
    // Pages of the list's height in rows of 36 px, less one.
    press("PageDown");
    expect(active()).toBe("sw-option-1");
    press("End");
    press("PageUp");
    expect(active()).toBe("sw-option-28");
    press("Home");
    expect(active()).toBe("sw-option-0");
    expect(press("a")).toBe(false);
    press("ArrowDown");
    press("Enter");
    expect(chosen).toHaveBeenCalledWith(rows[1]);

    // A keystroke makes the first row active again.
    list.show(rows.slice(0, 3), "n1");
    expect(active()).toBe("sw-option-0");
    expect(list.activeRow()).toBe(rows[0]);
  });

  it("a row under the pointer becomes active when the pointer moves, not when keys or typing move rows under it", () => {
    const { list, listbox } = mount();
    list.show(Array.from({ length: 6 }, (_, n) => open(`n${n}`)), "n");
    list.settle();
    const active = () => listbox.getAttribute("aria-activedescendant");
    const at = (clientX: number, clientY: number) => ({ clientX, clientY });
    // The first move after the rows came only tells where the pointer rests.
    list.pointAt(3, at(10, 80));
    expect(active()).toBe("sw-option-0");
    list.pointAt(3, at(12, 82));
    expect(active()).toBe("sw-option-3");
    list.handleKey({ key: "ArrowDown", preventDefault: () => undefined }, vi.fn());
    expect(active()).toBe("sw-option-4");
    list.pointAt(2, at(12, 82));
    expect(active()).toBe("sw-option-4");
    list.pointAt(2, at(12, 70));
    expect(active()).toBe("sw-option-2");
  });

  it("shows the rows of the text typed last after any run of typing, deleting, retyping and keys, the marks and the active row with them", () => {
    const { list, listbox, results } = mount();
    // A seeded sequence: labels that share a start, so rows keep and change places; marks of
    // every shape; second texts that come and go; the create row; rows that outrun the view.
    let seed = 7;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    const pick = <T>(items: readonly T[]): T => items[Math.floor(random() * items.length)]!;
    const names = ["Plan", "Planet", "Plan notes", "Planning 2024", "Pla", "Atlas", "<b>Plan</b>", "Pl an"];
    const markings: ([number, number][] | undefined)[] = [undefined, [[0, 2]], [[0, 3], [5, 7]], [[1, 2]], [[4, 2], [0, 1]], [[0, 99]], [[2, 2]]];
    const rowsFor = (query: string): SwitcherRow[] => {
      const rows: SwitcherRow[] = Array.from({ length: Math.floor(random() * 7) }, () =>
        open(pick(names), pick(markings), pick([undefined, "Projects/", "Archive/old/"])),
      );
      return random() < 0.5 ? [...rows, create(query)] : rows;
    };
    const expectedLabel = (row: SwitcherRow) => {
      const label = document.createElement("span");
      for (const piece of splitByRanges(row.label, row.highlight)) {
        if (!piece.marked) label.append(piece.text);
        else label.appendChild(document.createElement("mark")).textContent = piece.text;
      }
      return label.innerHTML.replaceAll("<mark>", '<mark class="cr-mark">');
    };
    const drawn = (option: HTMLElement) => ({
      glyph: option.querySelector(".sh-switcher__glyph")?.getAttribute("data-glyph"),
      label: option.querySelector(".cr-listbox__label")!.innerHTML,
      secondary: option.querySelector(".cr-listbox__secondary")?.textContent ?? null,
      hint: option.querySelector(".cr-listbox__meta")?.textContent ?? null,
    });
    const expected = (row: SwitcherRow) => ({
      glyph: row.icon,
      label: expectedLabel(row),
      secondary: row.secondary ?? null,
      hint: row.kind === "create" ? "ShiftEnter" : null,
    });
    const checkActive = () => {
      const active = options(listbox).filter((option) => option.getAttribute("aria-selected") === "true");
      expect(options(listbox).filter((option) => option.classList.contains("is-active"))).toEqual(active);
      if (active.length === 0) return expect(listbox.hasAttribute("aria-activedescendant")).toBe(false);
      expect(active).toHaveLength(1);
      expect(listbox.getAttribute("aria-activedescendant")).toBe(active[0]!.id);
      expect(drawn(active[0]!)).toEqual(expected(list.activeRow()!));
    };

    let typed = "";
    for (let step = 0; step < 300; step += 1) {
      typed = random() < 0.3 && typed !== "" ? typed.slice(0, -1) : typed + pick(["p", "l", "a", " ", "n"]);
      const rows = rowsFor(typed);
      const before = options(listbox).length;
      list.show(rows, typed);
      expect(results.getAttribute("data-query")).toBe(typed);
      // The rows in view are the new ones at once; an option below it shows the row it tells it shows.
      const now = options(listbox);
      expect(now).toHaveLength(Math.min(rows.length, Math.max(before, 2)));
      now.forEach((option, index) => expect(drawn(option), `step ${step}, row ${index}`).toEqual(expected(index < 2 ? rows[index]! : list.rowAt(index)!)));
      checkActive();
      if (random() < 0.3) continue; // the next keystroke comes before the rows below are drawn
      if (random() < 0.3) list.handleKey({ key: pick(["ArrowDown", "ArrowUp", "End"]), preventDefault: () => undefined }, vi.fn());
      else list.settle();
      expect(options(listbox).map(drawn), `step ${step}`).toEqual(rows.map(expected));
      expect(options(listbox).map((option) => [option.getAttribute("aria-posinset"), option.getAttribute("aria-setsize")])).toEqual(
        rows.map((_, index) => [String(index + 1), String(rows.length)]),
      );
      checkActive();
    }
  });
});
