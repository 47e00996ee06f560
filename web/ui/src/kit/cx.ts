/** Joins the truthy class names with blanks. */
export function cx(...names: ReadonlyArray<string | false | null | undefined | 0>): string {
  return names.filter(Boolean).join(" ");
}
