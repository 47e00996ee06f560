// What a pane takes from the settings: the editor's options and the page's look.
import type { Settings } from "@corvane/core";
import type { EditorOptions } from "../editor/noteEditor";

/** The editor's options for the settings; `sourceFrontmatter` when the user hid the properties panel in this pane. */
export function editorOptionsFor(settings: Settings, sourceFrontmatter: boolean): EditorOptions {
  const editor = settings.editor;
  return {
    lineNumbers: editor.lineNumbers,
    tabSize: editor.tabSize,
    useTabs: editor.useTabs,
    spellcheck: editor.spellcheck,
    autoPairBrackets: editor.autoPairBrackets,
    autoPairMarkdown: editor.autoPairMarkdown,
    foldHeadings: editor.foldHeadings,
    strictLineBreaks: editor.strictLineBreaks,
    frontmatter: sourceFrontmatter ? "source" : editor.showProperties,
    readOnly: false,
  };
}

/** Width of the page for the "wide" setting. */
const WIDE_PAGE = "1040px";

/** The style properties of a pane's root. */
export function paneStyle(settings: Settings): Record<string, string> {
  const { appearance } = settings;
  return {
    "--cr-editor-font-size": `${appearance.fontSize}px`,
    "--cr-editor-line-height": String(appearance.lineHeight),
    "--cr-editor-width": appearance.editorWidth === "full" ? "none" : appearance.editorWidth === "wide" ? WIDE_PAGE : `${appearance.readableLineWidth}px`,
  };
}
