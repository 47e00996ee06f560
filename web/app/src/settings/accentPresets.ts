/** One named colour offered as a swatch. */
export interface ColorSwatch {
  readonly label: string;
  readonly value: string;
}

/** The accent swatches, in the order they are offered; Ember is the default accent. */
export const ACCENT_PRESETS: readonly ColorSwatch[] = Object.freeze([
  { label: "Ember", value: "#f2a65a" },
  { label: "Coral", value: "#f0716a" },
  { label: "Rose", value: "#ee7ca1" },
  { label: "Violet", value: "#a98bf0" },
  { label: "Indigo", value: "#7f8cf5" },
  { label: "Sky", value: "#5fb6f0" },
  { label: "Teal", value: "#3dc5c5" },
  { label: "Mint", value: "#4fd1a1" },
  { label: "Lime", value: "#a8d65a" },
  { label: "Gold", value: "#e5c552" },
  { label: "Slate", value: "#9aa5b8" },
]);
