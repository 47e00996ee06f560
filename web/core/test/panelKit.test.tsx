// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, createRef, type KeyboardEvent } from "react";
import { Snippet, VirtualList, openAt, openModifiers, snippetWindow, useTreeKeyboard, type TreeRow, type VirtualListHandle } from "../src/index";
import { render, type Mounted } from "../../ui/test/render";

let mounted: Mounted[] = [];
const mount = (node: React.ReactNode) => {
  const view = render(node);
  mounted.push(view);
  return view;
};
afterEach(() => {
  for (const view of mounted) view.unmount();
  mounted = [];
});

describe("Snippet", () => {
  it("cuts a long line to a window a quarter before the match, with ellipses", () => {
    const line = "x".repeat(200) + "match" + "y".repeat(95);
    const cut = snippetWindow(line, [[200, 205]], 120);
    expect([cut.start, cut.start + cut.text.length]).toEqual([170, 290]);
    expect(cut.ranges).toEqual([[30, 35]]);
    const { container } = mount(<Snippet text={line} ranges={[[200, 205]]} line={12} maxChars={120} />);
    const text = container.querySelector(".crp-snippet__text")!.textContent!;
    expect(text.startsWith("…") && text.endsWith("…")).toBe(true);
    expect(text.length).toBe(122);
    expect(container.querySelector("mark.crp-mark")?.textContent).toBe("match");
    expect(container.querySelector(".crp-snippet__line")?.getAttribute("aria-label")).toBe("Line 12");
  });

  it("leaves short lines whole and starts at 0 without ranges", () => {
    expect(snippetWindow("short", [[1, 2]], 140)).toMatchObject({ text: "short", ellipsisBefore: false, ellipsisAfter: false });
    const plain = snippetWindow("a".repeat(300), [], 100);
    expect([plain.start, plain.ellipsisBefore, plain.ellipsisAfter]).toEqual([0, false, true]);
    const nearEnd = snippetWindow("a".repeat(300), [[295, 299]], 100);
    expect([nearEnd.start, nearEnd.ellipsisAfter, nearEnd.ranges]).toEqual([200, false, [[95, 99]]]);
  });
});

describe("VirtualList", () => {
  const renderRow = (item: number) => <span>Row {item}</span>;

  it("keeps a zero-height sizer without items", () => {
    const { container } = mount(<VirtualList items={[]} rowHeight={() => 24} getKey={(item: number) => item} renderRow={renderRow} />);
    expect(container.querySelector<HTMLElement>(".crp-vlist__sizer")!.style.height).toBe("0px");
    expect(container.querySelectorAll(".crp-vrow").length).toBe(0);
  });

  it("draws only rows within the overscan of the viewport and scrolls the least to show a row", () => {
    const items = Array.from({ length: 10_000 }, (_, index) => index);
    const ref = createRef<VirtualListHandle>();
    const { container } = mount(
      <VirtualList ref={ref} items={items} rowHeight={() => 24} getKey={(item) => item} renderRow={renderRow} fallbackViewport={480} />,
    );
    const rows = () => [...container.querySelectorAll<HTMLElement>(".crp-vrow")];
    // 480 px of viewport plus 240 px below: rows 0 to 30.
    expect(rows().length).toBe(31);
    expect(container.querySelector<HTMLElement>(".crp-vlist__sizer")!.style.height).toBe("240000px");
    const list = ref.current!.element!;
    act(() => {
      list.scrollTop = 24_000;
      list.dispatchEvent(new Event("scroll"));
    });
    const drawn = rows();
    expect(drawn[0]!.textContent).toBe("Row 990");
    expect(drawn[drawn.length - 1]!.textContent).toBe("Row 1030");
    expect(drawn[0]!.style.top).toBe("23760px");
    act(() => ref.current!.scrollToIndex(2000));
    expect(list.scrollTop).toBe(2001 * 24 - 480);
    act(() => ref.current!.scrollToIndex(20_000));
    expect(list.scrollTop).toBe(2001 * 24 - 480);
  });
});

describe("useTreeKeyboard", () => {
  const ROWS: TreeRow[] = [
    { key: "Projects", depth: 0, hasChildren: true, expanded: true },
    { key: "Projects/Alpha", depth: 1, hasChildren: true, expanded: false },
    { key: "Projects/Alpha.md", depth: 1, hasChildren: false, expanded: false },
    { key: "Inbox.md", depth: 0, hasChildren: false, expanded: false },
  ];

  function harness(onToggle = vi.fn(), onActivate = vi.fn()) {
    let api!: ReturnType<typeof useTreeKeyboard<TreeRow>>;
    function Tree() {
      api = useTreeKeyboard({ rows: ROWS, onToggle, onActivate });
      return null;
    }
    mount(<Tree />);
    const press = (key: string, init: Partial<KeyboardEvent> = {}) => {
      const event = { key, altKey: false, ctrlKey: false, metaKey: false, preventDefault: vi.fn(), ...init } as unknown as KeyboardEvent;
      act(() => api.onKeyDown(event));
      return event;
    };
    return { api: () => api, press, onToggle, onActivate };
  }

  it("goes from a collapsed child to its parent with ArrowLeft, and does nothing with Ctrl", () => {
    const tree = harness();
    act(() => tree.api().setActiveKey("Projects/Alpha.md"));
    const ignored = tree.press("ArrowLeft", { ctrlKey: true });
    expect(tree.api().activeKey).toBe("Projects/Alpha.md");
    expect(ignored.preventDefault).not.toHaveBeenCalled();
    tree.press("ArrowLeft");
    expect(tree.api().activeKey).toBe("Projects");
  });

  it("expands, steps in, collapses, moves to the ends and activates", () => {
    const tree = harness();
    expect(tree.api().activeIndex).toBe(0);
    tree.press("ArrowRight");
    expect(tree.api().activeKey).toBe("Projects/Alpha");
    tree.press("ArrowRight");
    expect(tree.onToggle).toHaveBeenLastCalledWith(ROWS[1], true);
    tree.press("End");
    expect(tree.api().activeKey).toBe("Inbox.md");
    tree.press("ArrowDown");
    expect(tree.api().activeKey).toBe("Inbox.md");
    tree.press("Home");
    tree.press("ArrowLeft");
    expect(tree.onToggle).toHaveBeenLastCalledWith(ROWS[0], false);
    tree.press("Enter");
    expect(tree.onActivate).toHaveBeenCalledWith(ROWS[0], expect.anything());
  });
});

describe("the open rule", () => {
  it.each([
    [{}, {}],
    [{ ctrlKey: true }, { newTab: true }],
    [{ metaKey: true }, { newTab: true }],
    [{ button: 1 }, { newTab: true }],
    [{ altKey: true }, { split: "right" }],
    [{ ctrlKey: true, altKey: true }, { newTab: true, split: "right" }],
  ])("%j opens with %j", (event, options) => {
    expect(openModifiers(event)).toEqual(options);
  });

  it("hands the path, the place and the modifiers to the workspace", () => {
    const calls: unknown[] = [];
    const ctx = { workspace: { openFile: (path: string, options?: unknown) => calls.push([path, options]) } };
    openAt(ctx, "Projects/Plan.md", { line: 12 }, { ctrlKey: true });
    openAt(ctx, "Inbox.md", { heading: "Today", block: "abc123" });
    expect(calls).toEqual([
      ["Projects/Plan.md", { newTab: true, line: 12 }],
      ["Inbox.md", { heading: "Today", block: "abc123" }],
    ]);
  });
});
