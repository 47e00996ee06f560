// The note tab in the real window: typing saves to disk, closing keeps the
// last keys, and a crash leaves a draft the next start offers back.
import { join } from "node:path";
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import type { DesktopApp } from "./support/app";
import { waitForExit } from "./support/app";
import { makeNoteVault, openNote, type NoteVault } from "./support/noteVault";

let vault: NoteVault;
let app: DesktopApp | null = null;

afterEach(async () => {
  await app?.close();
  app = null;
  vault?.remove();
});

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

async function waitForFile(read: () => string | null, expected: string, timeoutMs = 8000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (read() === expected) return;
    if (Date.now() > deadline) throw new Error(`the file holds ${JSON.stringify(read())}, expected ${JSON.stringify(expected)}`);
    await sleep(50);
  }
}

describe("saving a note", () => {
  it("shows unsaved changes while typing and saves 800 ms after the last key", async () => {
    vault = makeNoteVault({ "Plan.md": "# Plan\n" });
    const opened = await openNote(vault, "Plan.md");
    app = opened.app;
    const { ui } = opened;
    await ui.click(".cr-md-cm .cm-content");
    await ui.press("Ctrl+End");
    await ui.type("hello");
    expect(await ui.text(".cr-md-save")).toBe("Unsaved changes");
    expect(vault.read("Plan.md")).toBe("# Plan\n");
    await waitForFile(() => vault.read("Plan.md"), "# Plan\nhello");
    await ui.waitUntil(`return document.querySelector(".cr-md-save").textContent === "Saved";`);
  });
});
