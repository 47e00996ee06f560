import { fileOfLeaf, type Leaf, type SessionContext } from "@corvane/core";
import { useEffect, useRef, useState } from "react";
import { noteSnippet } from "./noteSnippet";

/**
 * The snippets of the tab sheet's rows by leaf id: Markdown tabs get a
 * snippet of their note (each distinct note read once while `open`), other
 * tabs showing a file get its path. A note that cannot be read gets none.
 */
export function useTabSnippets(ctx: Pick<SessionContext, "vault">, leaves: readonly Leaf[], open: boolean): ReadonlyMap<string, string> {
  const [texts, setTexts] = useState<ReadonlyMap<string, string>>(new Map());
  const requested = useRef(new Set<string>());

  const { vault } = ctx;
  useEffect(() => {
    if (!open) {
      requested.current = new Set();
      setTexts((current) => (current.size === 0 ? current : new Map()));
      return undefined;
    }
    const asked = requested.current;
    for (const leaf of leaves) {
      const path = fileOfLeaf(leaf);
      if (leaf.view.type !== "markdown" || path === null || asked.has(path)) continue;
      asked.add(path);
      vault
        .readNote(path)
        .then(({ content }) => {
          // Answers from an earlier opening of the sheet are dropped.
          if (requested.current !== asked) return;
          setTexts((current) => new Map(current).set(path, noteSnippet(content)));
        })
        .catch(() => undefined);
    }
    return undefined;
  }, [vault, leaves, open]);

  const byLeaf = new Map<string, string>();
  for (const leaf of leaves) {
    const path = fileOfLeaf(leaf);
    if (path === null) continue;
    const text = leaf.view.type === "markdown" ? texts.get(path) : path;
    if (text) byLeaf.set(leaf.id, text);
  }
  return byLeaf;
}
