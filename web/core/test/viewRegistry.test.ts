import { describe, expect, it, vi } from "vitest";
import {
  CORE_MODULES,
  DEFAULT_SETTINGS,
  clearAllLeafEditorState,
  clearLeafEditorState,
  createViewRegistry,
  isModuleEnabled,
  leafEditorStateOf,
  leafEditorStore,
  normalizeSettings,
  setLeafEditorState,
  type ViewDefinition,
} from "../src/index";

function definition(type: string, title = type): ViewDefinition {
  return { type, title: () => title, icon: "file", component: () => null, placement: "main" };
}

describe("view registry", () => {
  it("keeps registration order, replaces a type in place, and an old unregister leaves the newer definition", () => {
    const registry = createViewRegistry();
    const removeAll = registry.registerAll([definition("empty"), definition("media"), definition("markdown")]);
    const first = registry.get("media")!;
    const replacement = definition("media", "Replaced");
    const removeReplacement = registry.register(replacement);
    expect(registry.list().map((view) => view.type)).toEqual(["empty", "media", "markdown"]);
    expect(registry.get("media")).toBe(replacement);
    removeAll();
    expect(registry.list()).toEqual([replacement]);
    expect(registry.get("media")).not.toBe(first);
    removeReplacement();
    expect(registry.get("media")).toBeUndefined();
  });
});

describe("isModuleEnabled", () => {
  it("answers the stored boolean, else the module's default, else off", () => {
    expect(CORE_MODULES.map((module) => module.id)).toEqual(Object.keys(DEFAULT_SETTINGS.modules));
    const settings = normalizeSettings({ modules: { graph: false, "my-plugin": true } });
    const cases: [Record<string, unknown>, string, boolean][] = [
      [settings.modules, "graph", false],
      [settings.modules, "canvas", true],
      [settings.modules, "my-plugin", true],
      [settings.modules, "unknown", false],
      [{ outline: "no" }, "outline", true],
      [Object.create({ backlinks: false }) as Record<string, unknown>, "backlinks", true],
      [{}, "constructor", false],
      [{}, "__proto__", false],
    ];
    for (const [modules, id, expected] of cases) {
      expect(isModuleEnabled({ modules: modules as Record<string, boolean> }, id), `${id} in ${JSON.stringify(modules)}`).toBe(expected);
    }
  });
});

describe("leaf editor store", () => {
  it("merges patches, deletes undefined keys, stays silent for no change, and empties on clear", () => {
    clearAllLeafEditorState();
    const heard = vi.fn();
    const stop = leafEditorStore.subscribe(heard);
    setLeafEditorState("lf_a", { words: 10, line: 1, col: 1, saveState: "saved" });
    setLeafEditorState("lf_a", { words: 10 });
    expect(heard).toHaveBeenCalledTimes(1);
    setLeafEditorState("lf_a", { selectionWords: 2, line: undefined });
    expect(leafEditorStateOf("lf_a")).toEqual({ words: 10, col: 1, saveState: "saved", selectionWords: 2 });
    setLeafEditorState("lf_b", { line: undefined });
    expect(heard).toHaveBeenCalledTimes(2);
    expect(leafEditorStateOf("lf_b")).toBe(leafEditorStateOf(null));
    expect(leafEditorStateOf("lf_b")).toEqual({});
    setLeafEditorState("lf_b", { mode: "reading" });
    clearLeafEditorState("lf_a");
    expect(leafEditorStateOf("lf_a")).toEqual({});
    expect(leafEditorStateOf("lf_b").mode).toBe("reading");
    clearAllLeafEditorState();
    expect(leafEditorStore.getState().size).toBe(0);
    const calls = heard.mock.calls.length;
    clearAllLeafEditorState();
    expect(heard).toHaveBeenCalledTimes(calls);
    stop();
  });
});
