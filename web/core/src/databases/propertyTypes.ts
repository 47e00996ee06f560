/** The nine kinds of database property, in the order menus list them. */
export const PROPERTY_TYPES = ["text", "number", "select", "multi-select", "date", "date-range", "checkbox", "url", "relation"] as const;

/** One of the nine database property types. */
export type DatabasePropertyType = (typeof PROPERTY_TYPES)[number];

/** The label each property type is shown with. */
export const PROPERTY_TYPE_LABELS: Readonly<Record<DatabasePropertyType, string>> = {
  text: "Text",
  number: "Number",
  select: "Select",
  "multi-select": "Multi-select",
  date: "Date",
  "date-range": "Time block (start / end)",
  checkbox: "Checkbox",
  url: "Link (URL)",
  relation: "Relation",
};

/** The icon name each property type is shown with. */
export const PROPERTY_TYPE_ICONS: Readonly<Record<DatabasePropertyType, string>> = {
  text: "text",
  number: "hash",
  select: "chevron-updown",
  "multi-select": "list",
  date: "calendar",
  "date-range": "clock",
  checkbox: "checkbox",
  url: "globe",
  relation: "link",
};

/** The five layouts a database view can have, in menu order. */
export const VIEW_KINDS = ["table", "board", "gallery", "calendar", "list"] as const;

/** One of the five view layouts. */
export type DatabaseViewKind = (typeof VIEW_KINDS)[number];

/** The label of each view layout. */
export const VIEW_KIND_LABELS: Readonly<Record<DatabaseViewKind, string>> = {
  table: "Table",
  board: "Board",
  gallery: "Gallery",
  calendar: "Calendar",
  list: "List",
};

/** The icon name of each view layout. */
export const VIEW_KIND_ICONS: Readonly<Record<DatabaseViewKind, string>> = {
  table: "table",
  board: "split-right",
  gallery: "image",
  calendar: "calendar",
  list: "list",
};

/** The ways a number property may be shown. */
export const NUMBER_FORMATS = ["plain", "percent", "currency"] as const;

/** One of the number formats. */
export type NumberFormat = (typeof NUMBER_FORMATS)[number];

/** The colours an option may carry, in palette order; the style sheet names its classes after them. */
export const OPTION_COLORS = ["gray", "brown", "amber", "orange", "red", "pink", "purple", "blue", "teal", "green"] as const;

/** One of the option colours. */
export type OptionColor = (typeof OPTION_COLORS)[number];

/** The label of each option colour. */
export const COLOR_LABELS: Readonly<Record<OptionColor, string>> = {
  gray: "Gray",
  brown: "Brown",
  amber: "Amber",
  orange: "Orange",
  red: "Red",
  pink: "Pink",
  purple: "Purple",
  blue: "Blue",
  teal: "Teal",
  green: "Green",
};

/** Membership tests for names read from notes (a plain `in` would also find inherited names). */
export function isPropertyType(value: unknown): value is DatabasePropertyType {
  return typeof value === "string" && (PROPERTY_TYPES as readonly string[]).includes(value);
}

/** Whether `value` names a view layout. */
export function isViewKind(value: unknown): value is DatabaseViewKind {
  return typeof value === "string" && (VIEW_KINDS as readonly string[]).includes(value);
}

/** Whether `value` names an option colour. */
export function isOptionColor(value: unknown): value is OptionColor {
  return typeof value === "string" && (OPTION_COLORS as readonly string[]).includes(value);
}

/** Whether `value` names a number format. */
export function isNumberFormat(value: unknown): value is NumberFormat {
  return typeof value === "string" && (NUMBER_FORMATS as readonly string[]).includes(value);
}
