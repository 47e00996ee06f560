import { colorForText, coverImagePath, initialsFor, type DatabaseRow, type SessionContext } from "@corvane/core";
import { cx } from "@corvane/ui";
import { useEffect, useState } from "react";
import { CardValues } from "./CardValues";
import type { LayoutProps } from "./layoutProps";

/** A card's cover: a vault image named by the cover property, else the title's initials on its colour. */
function Cover({ ctx, row, coverKey }: { ctx: SessionContext; row: DatabaseRow; coverKey: string | undefined }) {
  const raw = coverKey === undefined ? null : (row.values.get(coverKey) ?? null);
  const path = coverImagePath(raw);
  const resolved = path === null ? null : ctx.vault.resolveLink(row.path, path);
  const file = resolved !== null && resolved.exists && resolved.category === "image" ? resolved.path : null;
  const [url, setUrl] = useState<{ file: string; url: string } | null>(null);
  useEffect(() => {
    if (file === null) return;
    let current = true;
    // An answer for a cover value that has changed meanwhile is dropped.
    ctx.vault.getResourceUrl(file).then(
      (next) => {
        if (current) setUrl({ file, url: next });
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [ctx.vault, file]);
  if (file !== null && url !== null && url.file === file) {
    return (
      <div className="crdb-cover">
        <img src={url.url} alt="" loading="lazy" />
      </div>
    );
  }
  return (
    <div className={cx("crdb-cover", "crdb-cover--initials", `crdb-c-${colorForText(row.title)}`)} aria-hidden="true">
      {initialsFor(row.title)}
    </div>
  );
}

/** The gallery layout: cards with a cover, the title and the shown values. */
export function GalleryLayout(props: LayoutProps) {
  const { ctx, def, result, actions, properties, compact, phone } = props;
  const view = result.view;
  const shown = properties.filter((property) => property.key !== view.cover);
  return (
    <div className={cx("crdb-gallery", compact && "is-compact", phone && "is-phone")} role="list" aria-label={`${view.name} gallery`}>
      {result.rows.map((row) => (
        <article
          key={row.path}
          role="listitem"
          className="crdb-gcard"
          tabIndex={0}
          aria-label={row.title}
          data-path={row.path}
          onClick={(event) => {
            if ((event.target as HTMLElement).closest("button, a, input") === null) actions.openRow(row.path, { newTab: event.ctrlKey || event.metaKey });
          }}
          onKeyDown={(event) => {
            if (event.key === "Enter" && event.target === event.currentTarget) {
              event.preventDefault();
              actions.openRow(row.path, { newTab: event.ctrlKey || event.metaKey });
            }
          }}
        >
          <Cover ctx={ctx} row={row} coverKey={view.cover} />
          <div className="crdb-gcard__body">
            <span className="crdb-gcard__title">{row.title}</span>
            <CardValues ctx={ctx} def={def} row={row} properties={shown} />
          </div>
        </article>
      ))}
      <div role="listitem" className="crdb-gcard crdb-gcard--new">
        <button type="button" onClick={() => void actions.newRow()}>
          New card
        </button>
      </div>
    </div>
  );
}
