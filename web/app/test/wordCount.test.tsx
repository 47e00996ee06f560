// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import {
  clearAllLeafEditorState,
  createCommandRegistry,
  createSettingsStore,
  createWorkspaceStore,
  setLeafEditorState,
  type SessionContext,
} from "@corvane/core";
import { Emitter, MemoryVaultFs, detectPlatform } from "@corvane/shared-types";
import { createVaultEngine } from "@corvane/vault-engine";
import { WordCountStatus } from "../src/wordCount/WordCountStatus";
import { wordCountTexts } from "../src/wordCount/wordCountTexts";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("wordCountTexts", () => {
  it.each([
    [{ words: 1, chars: 1 }, undefined, { words: "1 word", chars: "1 char" }],
    [{ words: 1234, chars: 56789 }, undefined, { words: "1,234 words", chars: "56,789 chars" }],
    [{ words: 10, chars: 40, selectionWords: 3, selectionChars: 17 }, undefined, { words: "3 words selected", chars: "17 chars" }],
    [{ words: 10, chars: 40, selectionWords: 1 }, undefined, { words: "1 word selected", chars: "0 chars" }],
    [{ words: 10, chars: 40, selectionWords: 0, selectionChars: 5 }, undefined, { words: "10 words", chars: "40 chars" }],
    [{}, { wordCount: 0, charCount: 2 }, { words: "0 words", chars: "2 chars" }],
    [{ words: 5 }, { wordCount: 0, charCount: 2 }, { words: "5 words", chars: "2 chars" }],
    [{}, undefined, null],
  ])("%j with the record %j", (report, note, expected) => {
    expect(wordCountTexts(report, note)).toEqual(expected);
  });
});

describe("WordCountStatus", () => {
  afterEach(() => clearAllLeafEditorState());

  it("counts the active note from its record, then from the editor, and hides while the module is off", async () => {
    const fs = new MemoryVaultFs({ "a.md": "one two three", "b.canvas": "{}" });
    const vault = createVaultEngine({ fs, name: "V" });
    await vault.open();
    const settings = createSettingsStore();
    const platform = detectPlatform();
    const ctx: SessionContext = {
      platform,
      vault,
      settings,
      commands: createCommandRegistry({ settings, platform }),
      workspace: createWorkspaceStore(),
      notices: { show: () => undefined },
      events: new Emitter(),
    };
    const host = document.createElement("div");
    const root = createRoot(host);
    await act(async () => root.render(<WordCountStatus ctx={ctx} />));
    expect(host.textContent).toBe("");
    await act(async () => ctx.workspace.openFile("a.md"));
    expect(host.textContent).toBe("3 words13 chars");
    await act(async () => setLeafEditorState(ctx.workspace.activeLeafId(), { words: 1, chars: 1, selectionWords: 0 }));
    expect(host.textContent).toBe("1 word1 char");
    await act(async () => settings.update({ modules: { "word-count": false } }));
    expect(host.textContent).toBe("");
    await act(async () => settings.update({ modules: { "word-count": true } }));
    await act(async () => ctx.workspace.openFile("b.canvas"));
    expect(host.textContent).toBe("");
    await act(async () => root.unmount());
    await vault.close();
  });
});
