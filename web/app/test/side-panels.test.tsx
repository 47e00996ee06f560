// @vitest-environment jsdom
import { createAppPlatform, leavesIn, sendEditorHeading } from "@corvane/core";
import { detectPlatform } from "@corvane/shared-types";
import { act } from "react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { openSession, type Session } from "../src/session/session";
import { SessionProvider } from "../src/session/SessionProvider";
import { LeafHost } from "../src/workspace/LeafHost";
import { registerAllViews } from "../src/views/registerAllViews";
import { render, type Mounted } from "../../ui/test/render";
import { memoryConfig, memoryHost, memoryVault } from "../../core/test/support/memoryHost";

let session: Session | null = null;
let view: Mounted | null = null;
let unregister: () => void = () => undefined;
beforeAll(() => {
  unregister = registerAllViews();
});
afterAll(() => unregister());
afterEach(async () => {
  view?.unmount();
  view = null;
  await session?.dispose().catch(() => undefined);
  session = null;
});

async function open(files: Record<string, string>, active?: string): Promise<Session> {
  const vault = memoryVault("a", files);
  const platform = createAppPlatform({ host: memoryHost([vault]).host, info: detectPlatform(), config: memoryConfig({}).store, window: null });
  session = await openSession(await platform.openVault("a"), platform, { notices: { show: vi.fn() } });
  if (active) session.workspace.openFile(active);
  return session;
}

function mount(current: Session, type: string, state: Record<string, unknown> = {}): HTMLElement {
  const view0 = { type, state };
  view = render(
    <SessionProvider session={current}>
      <LeafHost leaf={{ id: "lf_panel", view: view0, history: [view0], historyIndex: 0 }} active={false} inSidebar />
    </SessionProvider>,
  );
  return view.container;
}

const click = (element: Element | null | undefined) => act(() => (element as HTMLElement).click());
const texts = (root: ParentNode, selector: string) => [...root.querySelectorAll(selector)].map((element) => element.textContent);
const leftSearchQuery = (current: Session) =>
  leavesIn(current.workspace.getState(), "left").find((leaf) => leaf.view.type === "search")?.view.state.query;

describe("properties panel", () => {
  const files = {
    "Plan.md": "---\nstatus: draft\ntags: []\ndone: true\nwhen: 2024-02-29\n---\nBody with [[One]] and [x](https://e.example).\n",
    "One.md": "---\nStatus: final\n---\na",
    "pic.png": "png",
  };

  it("lists the facts and the frontmatter as text, counting a key once in any letter case", async () => {
    const current = await open(files, "Plan.md");
    const panel = mount(current, "file-properties");
    const facts = Object.fromEntries([...panel.querySelectorAll(".fp-fact")].map((fact) => [fact.firstChild!.textContent, fact.lastChild!.textContent]));
    expect(facts.Path).toBe("Plan.md");
    expect(facts.Links).toBe("1 outgoing link · 0 backlinks");
    expect(facts.Size).toMatch(/^\d+ B$/);
    const props = Object.fromEntries([...panel.querySelectorAll(".fp-prop")].map((prop) => [prop.firstChild!.textContent, prop.lastChild!.textContent]));
    expect(props).toEqual({ status: "draft", tags: "Empty", done: "Yes", when: "2024-02-29" });
    expect(panel.querySelector('.fp-prop__key[title="tags (Tags)"] [data-icon="tag"]')).not.toBeNull();
    const keys = texts(panel, ".fp-key__name");
    expect(keys.map((key) => key!.toLowerCase())).toEqual(["status", "done", "tags", "when"]);
    expect(panel.querySelector(".fp-key .crp-count")!.getAttribute("aria-label")).toBe("2 notes");
    click(panel.querySelector(".fp-key"));
    expect(leftSearchQuery(current)).toBe(`[${keys[0]}]`);
  });

  it("counts one character in the singular; a file that is not a note shows three facts", async () => {
    const current = await open(files, "One.md");
    let panel = mount(current, "file-properties");
    expect(panel.querySelector(".fp-fact:nth-child(5) dd")!.textContent).toBe("1 · 1 character");
    view!.unmount();
    view = null;
    current.workspace.openFile("pic.png");
    panel = mount(current, "file-properties");
    expect(texts(panel, ".fp-fact__label")).toEqual(["Path", "Modified", "Size"]);
  });
});

describe("tree panel headers", () => {
  const toggleAll = (panel: HTMLElement) => panel.querySelector<HTMLButtonElement>('.crp-toolbar button[aria-label$=" all tags"], .crp-toolbar button[aria-label$=" all headings"]')!;

  it("titles the tags and outline panels and folds every branch from one button", async () => {
    const current = await open({ "n.md": "## A\n\n### B\n\n# C\n\n### D\n#project/alpha #solo\n" }, "n.md");
    const tags = mount(current, "tags");
    expect(tags.querySelector('[role="toolbar"][aria-label="Tag options"] .crp-toolbar__title')!.textContent).toBe("Tags");
    expect(toggleAll(tags).getAttribute("aria-label")).toBe("Expand all tags");
    click(toggleAll(tags));
    expect(texts(tags, ".tg-row__name")).toEqual(["project", "alpha", "solo"]);
    expect(toggleAll(tags).getAttribute("aria-label")).toBe("Collapse all tags");
    expect(tags.querySelector('button[aria-label="Sort tags"]')).not.toBeNull();
    view!.unmount();

    const outline = mount(current, "outline");
    expect(outline.querySelector('[role="toolbar"][aria-label="Outline options"] .crp-toolbar__title')!.textContent).toBe("n");
    expect(toggleAll(outline).getAttribute("aria-label")).toBe("Collapse all headings");
    click(toggleAll(outline));
    expect(texts(outline, ".ol-row__text")).toEqual(["A", "C"]);
    expect(toggleAll(outline).getAttribute("aria-label")).toBe("Expand all headings");
    click(toggleAll(outline));
    expect(texts(outline, ".ol-row__text")).toEqual(["A", "B", "C", "D"]);
  });

  it("disables the button when nothing folds", async () => {
    const current = await open({ "n.md": "# Only\n#flat\n" }, "n.md");
    expect(toggleAll(mount(current, "tags")).disabled).toBe(true);
    view!.unmount();
    expect(toggleAll(mount(current, "outline")).disabled).toBe(true);
  });
});

describe("tags panel", () => {
  it("opens the left search on a nested tag, with the tree starting closed", async () => {
    const current = await open({ "a.md": "#project #project/alpha", "b.md": "#project/beta" });
    const panel = mount(current, "tags");
    expect(texts(panel, ".tg-row__name")).toEqual(["project"]);
    expect(panel.querySelector(".tg-row .crp-count")!.textContent).toBe("2");
    click(panel.querySelector(".tg-row__toggle"));
    expect(texts(panel, ".tg-row__name")).toEqual(["project", "alpha", "beta"]);
    click(panel.querySelectorAll(".tg-row")[1]);
    expect(leftSearchQuery(current)).toBe("tag:#project/alpha");
  });

  it("says so when the vault has no tags", async () => {
    const panel = mount(await open({ "a.md": "plain" }), "tags");
    expect(panel.querySelector(".crp-message__title")!.textContent).toBe("No tags yet");
  });
});

describe("outline panel", () => {
  const note = "## A\n\n### B\n\n# C\n\n### D\n";

  it("nests H2 H3 H1 H3 into two roots and follows the cursor; collapsing moves the mark to the parent", async () => {
    const current = await open({ "n.md": note }, "n.md");
    const panel = mount(current, "outline");
    expect(texts(panel, ".ol-row__text")).toEqual(["A", "B", "C", "D"]);
    expect([...panel.querySelectorAll(".ol-row")].map((row) => row.getAttribute("aria-level"))).toEqual(["1", "2", "1", "2"]);
    const current0 = () => panel.querySelector('[aria-current="location"]')?.textContent ?? null;
    act(() => sendEditorHeading("n.md", 0));
    expect(current0()).toBe("A");
    act(() => sendEditorHeading("n.md", 3));
    expect(current0()).toBe("B");
    act(() => sendEditorHeading("other.md", 6));
    expect(current0()).toBe("B");
    click(panel.querySelector(".ol-row__toggle"));
    expect(texts(panel, ".ol-row__text")).toEqual(["A", "C", "D"]);
    expect(current0()).toBe("A");
    click(panel.querySelectorAll(".ol-row")[2]);
    expect(current0()).toBe("D");
  });

  it("marks nothing before the first heading, and shows No outline for a canvas", async () => {
    const current = await open({ "n.md": "intro\n\n## A\n", "b.canvas": "{}" }, "n.md");
    let panel = mount(current, "outline");
    act(() => sendEditorHeading("n.md", 0));
    expect(panel.querySelector('[aria-current="location"]')).toBeNull();
    view!.unmount();
    view = null;
    current.workspace.openFile("b.canvas");
    panel = mount(current, "outline");
    expect(panel.querySelector(".crp-message__title")!.textContent).toBe("No outline");
  });
});

describe("file explorer rows", () => {
  it("draw a note's emoji icon and type icons for other files, names as text", async () => {
    const current = await open({ "Rocket.md": "---\nicon: 🚀\n---\n", "＜img onerror=x＞ \u200f.md": "", "pic.png": "png" });
    const panel = mount(current, "file-explorer");
    const rows = [...panel.querySelectorAll(".ex__row")];
    expect(rows.map((row) => row.getAttribute("data-path"))).toEqual(["＜img onerror=x＞ \u200f.md", "pic.png", "Rocket.md"]);
    expect(rows[0]!.querySelector("img")).toBeNull();
    expect(rows[0]!.querySelector(".ex__label")!.textContent).toBe("＜img onerror=x＞ \u200f");
    expect(rows[1]!.querySelector('[data-icon="image"]')).not.toBeNull();
    expect(rows[2]!.querySelector(".ex__emoji")!.textContent).toBe("🚀");
    expect(rows[2]!.getAttribute("aria-posinset")).toBe("3");
  });
});
