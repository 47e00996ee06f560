import type { HTMLAttributes, ReactNode } from "react";
import { cx } from "./cx";
import { formatShortcutKeys } from "./formatShortcutKeys";

/** Props of `Kbd`. */
export interface KbdProps extends HTMLAttributes<HTMLElement> {
  /** A shortcut text such as "Mod+Shift+P"; without it the children form one key. */
  keys?: string;
  /** The platform text to detect Apple systems from (the browser's by default). */
  platform?: string;
  children?: ReactNode;
}

/** A keyboard shortcut as a group of key caps. */
export function Kbd({ keys, platform, className, children, ...rest }: KbdProps) {
  const caps = keys === undefined ? [children] : formatShortcutKeys(keys, platform);
  return (
    <span {...rest} className={cx("cr-kbd-group", className)}>
      {caps.map((cap, index) => (
        <kbd key={index} className="cr-kbd">
          {cap}
        </kbd>
      ))}
    </span>
  );
}
