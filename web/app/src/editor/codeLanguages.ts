import type { LanguageDescription } from "@codemirror/language";
import { LanguageDescription as Descriptions } from "@codemirror/language";

let languageList: readonly LanguageDescription[] | null = null;
let loading: Promise<void> | null = null;
const waiting = new Set<() => void>();
/** The language found for each info string asked about. */
const matched = new Map<string, LanguageDescription | null>();
const MATCHED_LIMIT = 500;

/**
 * The language of a fenced block's info string. The list of languages loads on
 * the first lookup (which answers none); then every waiting editor reloads.
 */
export function codeLanguageFor(info: string): LanguageDescription | null {
  if (languageList === null) {
    loading ??= import("@codemirror/language-data").then(
      (module) => {
        languageList = module.languages;
        for (const reload of [...waiting]) reload();
      },
      () => undefined,
    );
    return null;
  }
  let found = matched.get(info);
  if (found === undefined) {
    // The parser asks once per fenced block on every parse; matching walks the whole list of languages.
    found = Descriptions.matchLanguageName(languageList, info, true);
    if (matched.size >= MATCHED_LIMIT) matched.clear();
    matched.set(info, found);
  }
  return found;
}

/** Calls `reload` once the language list has loaded (when it is not yet); answers the function that stops waiting. */
export function whenCodeLanguagesLoad(reload: () => void): () => void {
  if (languageList !== null) return () => undefined;
  waiting.add(reload);
  return () => {
    waiting.delete(reload);
  };
}
