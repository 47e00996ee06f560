const LABEL_MAX_CHARACTERS = 32;
const LABEL_CUT_CHARACTERS = 31;

/** A node's label as drawn: longer than 32 characters, its first 31 and "…"; never cut inside a surrogate pair. */
export function labelText(label: string): string {
  if (label.length <= LABEL_MAX_CHARACTERS) return label;
  const characters = Array.from(label);
  return characters.length > LABEL_MAX_CHARACTERS ? `${characters.slice(0, LABEL_CUT_CHARACTERS).join("")}…` : label;
}
