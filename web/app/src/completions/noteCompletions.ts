// The note editor's completion list: its five sources asked together on
// every typed character.
import { autocompletion, type Completion, type CompletionContext } from "@codemirror/autocomplete";
import type { Extension } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { calloutCompletions } from "./calloutCompletions";
import { insertBlockTemplate } from "./insertBlockTemplate";
import { blockTemplateCompletions, wikilinkCompletions } from "./noteCompletionSources";
import { propertyCompletions } from "./propertyCompletions";
import { tagCompletions } from "./tagCompletions";
import type { BlockTemplate } from "./blockTemplates";

/** Most options drawn in the list at once. */
export const RENDERED_OPTION_LIMIT = 60;

const insertTemplateOver = (view: EditorView, template: BlockTemplate, from: number, to: number): void => insertBlockTemplate(view, template, { from, to });

/** The five sources, in the order their options are merged. */
export const NOTE_COMPLETION_SOURCES = [
  wikilinkCompletions,
  tagCompletions,
  calloutCompletions,
  (context: CompletionContext) => blockTemplateCompletions(context, insertTemplateOver),
  propertyCompletions,
] as const;

/** The completion extension of the note editor. */
export const noteCompletions: Extension = autocompletion({
  override: [...NOTE_COMPLETION_SOURCES],
  icons: false,
  maxRenderedOptions: RENDERED_OPTION_LIMIT,
  tooltipClass: () => "cr-complete",
  optionClass: (completion: Completion) => "cr-complete-opt cr-complete-" + (completion.type ?? "item"),
  closeOnBlur: true,
  activateOnTyping: true,
});
