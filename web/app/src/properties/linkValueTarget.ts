// The note a link property points at.

/** The link target written in a property value ("[[target|alias]]" or "[text](target)"), or null. */
export function linkValueTarget(value: string): string | null {
  const text = value.trim();
  if (text.startsWith("[[")) {
    const target = /^\[\[([^\]|#]*)/.exec(text)![1].trim();
    return target === "" ? null : target;
  }
  const markdown = /^\[[^\]]*\]\(([^)#]*)/.exec(text);
  if (markdown === null) return null;
  const target = markdown[1].trim();
  return target === "" ? null : target;
}
