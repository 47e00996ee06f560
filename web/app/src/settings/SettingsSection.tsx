import { cx } from "@corvane/ui";
import { createElement, useId, type ReactNode } from "react";

/** Props of `SettingsSection`. */
export interface SettingsSectionProps {
  title: ReactNode;
  description?: ReactNode;
  /** The level of the title's heading (3 by default). */
  headingLevel?: 2 | 3 | 4 | 5 | 6;
  className?: string;
  children?: ReactNode;
}

/** One titled group of a settings page: a heading, perhaps a description, and a card holding the rows. */
export function SettingsSection({ title, description, headingLevel = 3, className, children }: SettingsSectionProps) {
  const titleId = useId();
  return (
    <section className={cx("cr-settings-section", className)} aria-labelledby={titleId}>
      {createElement(`h${headingLevel}`, { id: titleId, className: "cr-settings-section__title" }, title)}
      {description ? <p className="cr-settings-section__desc">{description}</p> : null}
      <div className="cr-settings-section__card">{children}</div>
    </section>
  );
}
