import type { IconName } from "./icons";

/** An actionable menu entry, perhaps with a submenu. */
export interface MenuItem {
  id: string;
  label: string;
  icon?: IconName;
  /** A shortcut text such as "Mod+Shift+P". */
  shortcut?: string;
  disabled?: boolean;
  danger?: boolean;
  /** Makes the item a radio or checkbox item with this state. */
  checked?: boolean;
  checkType?: "radio" | "checkbox";
  items?: readonly MenuEntry[];
  /** Keep the menu open after selecting. */
  keepOpen?: boolean;
  onSelect?: () => void;
}

/** A line between groups of items. */
export interface MenuSeparator {
  type: "separator";
}

/** A heading over a group of items. */
export interface MenuLabel {
  type: "label";
  label: string;
}

/** One entry of a menu. */
export type MenuEntry = MenuItem | MenuSeparator | MenuLabel;

/** Why a menu closed. */
export type MenuCloseReason = "select" | "escape" | "tab" | "outside" | "resize" | "scroll";

/** Which element of a menu takes focus when it opens. */
export type MenuInitialFocus = "first" | "last" | "menu" | "none";

/** Whether an entry is an item (not a separator or heading). */
export function isMenuItem(entry: MenuEntry): entry is MenuItem {
  return !("type" in entry);
}
