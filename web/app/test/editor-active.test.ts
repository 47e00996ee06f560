// @vitest-environment jsdom
import { expect, it } from "vitest";
import { EditorView } from "@codemirror/view";
import { registerActiveEditor, registerEditorCommands, type EditorMode, type RegisteredCommand } from "../src/editor";

it("offers only the four mode commands while the active pane shows the reading view", () => {
  const live = new Map<string, RegisteredCommand>();
  const release = registerEditorCommands({
    commands: {
      register: (command) => {
        live.set(command.id, command);
        return () => live.delete(command.id);
      },
    },
    activeLeafId: () => "leaf-1",
  });
  const view = new EditorView({ doc: "text", parent: document.body });
  let mode: EditorMode = "reading";
  const modes: EditorMode[] = [];
  const unregister = registerActiveEditor({
    leafId: "leaf-1",
    view,
    getMode: () => mode,
    setMode: (next) => modes.push(next),
    toggleReading: () => modes.push(mode === "reading" ? "live" : "reading"),
    attachFiles: () => undefined,
  });
  const available = () => [...live.values()].filter((command) => command.checkCallback(true)).map((command) => command.id);
  expect(available()).toEqual(["editor:toggle-reading-mode", "editor:mode-source", "editor:mode-live", "editor:mode-reading"]);
  live.get("editor:mode-source")!.checkCallback(false);
  expect(modes).toEqual(["source"]);
  mode = "source";
  expect(available()).toHaveLength(50);
  live.get("editor:toggle-bold")!.checkCallback(false);
  expect(view.state.doc.toString()).toBe("****text");
  unregister();
  expect(available()).toEqual([]);
  release();
  view.destroy();
});
