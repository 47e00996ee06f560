// @vitest-environment jsdom
import { sendEditorDirty } from "@corvane/core";
import { describe, expect, it } from "vitest";
import type { Session } from "../src/session/session";
import { click, panelHarness, texts, until } from "./panel-harness";

const harness = panelHarness();
const { open } = harness;
const mount = (current: Session, state: Record<string, unknown> = {}) => harness.mount(current, "file-recovery", state);

const EVERY_SAVE = JSON.stringify({ snapshotIntervalMs: 0, snapshotsPerNote: 10 });
const button = (root: ParentNode, label: string) => [...root.querySelectorAll("button")].find((element) => element.textContent === label || element.getAttribute("aria-label") === label);

describe("file recovery panel", () => {
  it("lists versions under Today, compares the newest, refuses while dirty, then restores it", async () => {
    const { current, show } = await open({ ".corvane/config.json": EVERY_SAVE, "Note.md": "one\ntwo\n" });
    await current.vault.saveNote("Note.md", "one\nTWO\n");
    await current.vault.saveNote("Note.md", "one\nTWO\nthree\n");
    const panel = mount(current, { file: "Note.md" });
    await until(() => texts(panel, ".crp-version").length === 2 && panel.querySelector(".crp-recovery__hint") !== null);
    expect(texts(panel, ".crp-timeline__day")).toEqual(["Today"]);
    expect(texts(panel, ".crp-recovery__hint")).toEqual(["Compared with the current note: 1 line only in the current text (+), 0 lines only in this version (−)."]);
    click(panel.querySelectorAll(".crp-version")[1]);
    await until(() => texts(panel, ".crp-recovery__hint")[0]?.includes("2 lines only in the current text") === true);
    expect(texts(panel, '.crp-diff__line[data-op="remove"] .crp-diff__line-text')).toEqual(["Removed: two"]);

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
    await until(() => panel.querySelector(".crp-diff__split--head") !== null);
    expect(texts(panel, ".crp-diff__split--head span")[1]).toBe("Current note");
    expect(texts(panel, ".crp-diff__split:not(.crp-diff__split--head) .crp-diff__line-text")).toEqual(["Removed: a", "Added: b"]);
    harness.unmount();
    panel = mount(current, { file: "Other.md" });
    await until(() => panel.textContent!.includes("No saved versions yet"));
    expect(panel.textContent).toContain("(at most every 1 min, up to 10 per note).");
  });
});
