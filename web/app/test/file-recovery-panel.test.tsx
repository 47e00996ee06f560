// @vitest-environment jsdom
import { createAppPlatform, sendEditorDirty } from "@corvane/core";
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

const EVERY_SAVE = JSON.stringify({ snapshotIntervalMs: 0, snapshotsPerNote: 10 });

async function open(files: Record<string, string>) {
  const vault = memoryVault("a", files);
  const platform = createAppPlatform({ host: memoryHost([vault]).host, info: detectPlatform(), config: memoryConfig({}).store, window: null });
  const show = vi.fn();
  session = await openSession(await platform.openVault("a"), platform, { notices: { show } });
  return { current: session, show };
}

function mount(current: Session, state: Record<string, unknown>): HTMLElement {
  const view0 = { type: "file-recovery", state };
  view = render(
    <SessionProvider session={current}>
      <LeafHost leaf={{ id: "lf_panel", view: view0, history: [view0], historyIndex: 0 }} active={false} inSidebar />
    </SessionProvider>,
  );
  return view.container;
}

async function until(check: () => boolean, timeoutMs = 5_000): Promise<void> {
  const start = Date.now();
  while (!check()) {
    if (Date.now() - start > timeoutMs) throw new Error("timed out");
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
  }
}

const click = (element: Element | null | undefined) => act(() => (element as HTMLElement).click());
const texts = (root: ParentNode, selector: string) => [...root.querySelectorAll(selector)].map((element) => element.textContent);
const button = (root: ParentNode, label: string) => [...root.querySelectorAll("button")].find((element) => element.textContent === label || element.getAttribute("aria-label") === label);

describe("file recovery panel", () => {
  it("lists versions under Today, compares the newest, refuses while dirty, then restores it", async () => {
    const { current, show } = await open({ ".corvane/config.json": EVERY_SAVE, "Note.md": "one\ntwo\n" });
    await current.vault.saveNote("Note.md", "one\nTWO\n");
    await current.vault.saveNote("Note.md", "one\nTWO\nthree\n");
    const panel = mount(current, { file: "Note.md" });
    await until(() => texts(panel, ".fr-version").length === 2 && panel.querySelector(".fr-hint") !== null);
    expect(texts(panel, ".fr-day")).toEqual(["Today"]);
    expect(texts(panel, ".fr-hint")).toEqual(["Compared with the current note: 1 line only in the current text (+), 0 lines only in this version (−)."]);
    click(panel.querySelectorAll(".fr-version")[1]);
    await until(() => texts(panel, ".fr-hint")[0]?.includes("2 lines only in the current text") === true);
    expect(texts(panel, '.fr-line[data-op="remove"] .fr-line__text')).toEqual(["Removed: two"]);

    sendEditorDirty("Note.md", true);
    click(button(panel, "Restore"));
    click(button(panel, "Restore this version"));
    expect(show.mock.calls.at(-1)![0]).toBe("“Note” has unsaved changes in the editor. Save or close it first, then restore.");
    expect((await current.vault.readNote("Note.md")).content).toBe("one\nTWO\nthree\n");

    sendEditorDirty("Note.md", false);
    click(button(panel, "Restore"));
    click(button(panel, "Restore this version"));
    await until(() => show.mock.calls.length === 2);
    expect(show.mock.calls[1]![0]).toMatch(/^Restored the version from .+\. The text it replaced was saved as a version too\.$/);
    expect((await current.vault.readNote("Note.md")).content).toBe("one\ntwo\n");
    const versions = await current.vault.listSnapshots("Note.md");
    expect(await current.vault.readSnapshot(versions[0]!.id)).toBe("one\nTWO\nthree\n");
  });

  it("shows the side-by-side columns, and the empty text from the vault's settings", async () => {
    const { current } = await open({ ".corvane/config.json": EVERY_SAVE, "Note.md": "a\n", "Other.md": "x" });
    await current.vault.saveNote("Note.md", "b\n");
    let panel = mount(current, { file: "Note.md", mode: "split" });
    await until(() => panel.querySelector(".fr-split--head") !== null);
    expect(texts(panel, ".fr-split--head span")[1]).toBe("Current note");
    expect(texts(panel, ".fr-split:not(.fr-split--head) .fr-line__text")).toEqual(["Removed: a", "Added: b"]);
    view!.unmount();
    panel = mount(current, { file: "Other.md" });
    await until(() => panel.textContent!.includes("No saved versions yet"));
    expect(panel.textContent).toContain("(at most every 1 min, up to 10 per note).");
  });
});
