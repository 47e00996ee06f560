import { Button, cx, SearchField } from "@corvane/ui";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { noEmojiMatchText, searchEmoji } from "../../palette";

/** How many cells a grid row holds; ArrowUp and ArrowDown move by one row. */
export const EMOJI_GRID_COLUMNS = 8;

/** Props of `EmojiPicker`. */
export interface EmojiPickerProps {
  /** The current emoji, marked in the grid. */
  value: string | null;
  onPick: (emoji: string) => void;
  /** Offered as "Remove icon" while a value is set. */
  onRemove?: () => void;
}

/** A searchable grid of emoji by category; one cell at a time is in the tab order. */
export function EmojiPicker({ value, onPick, onRemove }: EmojiPickerProps) {
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const grid = useRef<HTMLDivElement>(null);
  const search = useRef<HTMLInputElement>(null);
  const categories = useMemo(() => searchEmoji(query), [query]);
  const flat = useMemo(() => categories.flatMap((category) => category.entries), [categories]);
  const current = Math.min(active, Math.max(0, flat.length - 1));

  useEffect(() => {
    search.current?.focus();
  }, []);
  useEffect(() => setActive(0), [query]);

  const focusCell = (index: number) => {
    setActive(index);
    requestAnimationFrame(() => grid.current?.querySelector<HTMLElement>(`[data-emoji-index="${index}"]`)?.focus());
  };
  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown" && flat.length > 0) {
      event.preventDefault();
      focusCell(current);
    } else if (event.key === "Enter" && flat[current]) {
      event.preventDefault();
      onPick(flat[current].emoji);
    }
  };
  const onCellKey = (event: KeyboardEvent<HTMLButtonElement>, index: number) => {
    const moves: Record<string, number> = {
      ArrowRight: index + 1,
      ArrowLeft: index - 1,
      ArrowDown: index + EMOJI_GRID_COLUMNS,
      ArrowUp: index - EMOJI_GRID_COLUMNS,
      Home: 0,
      End: flat.length - 1,
    };
    if (!Object.prototype.hasOwnProperty.call(moves, event.key)) return;
    event.preventDefault();
    focusCell(Math.min(flat.length - 1, Math.max(0, moves[event.key]!)));
  };

  let offset = 0;
  return (
    <div className="crpl-emoji">
      <div className="crpl-emoji__top">
        <SearchField
          ref={search}
          value={query}
          onValueChange={setQuery}
          placeholder="Search emoji"
          aria-label="Search emoji"
          onKeyDown={onSearchKey}
        />
        {onRemove && value ? (
          <Button size="sm" variant="ghost" icon="x" onClick={onRemove}>
            Remove icon
          </Button>
        ) : null}
      </div>
      <div ref={grid} className="crpl-emoji__scroll">
        {categories.length === 0 ? <p className="crpl-emoji__empty">{noEmojiMatchText(query)}</p> : null}
        {categories.map((category) => {
          const start = offset;
          offset += category.entries.length;
          return (
            <div key={category.id} className="crpl-emoji__group" role="group" aria-label={category.label}>
              <div className="crpl-emoji__label" aria-hidden="true">
                {category.label}
              </div>
              <div className="crpl-emoji__grid">
                {category.entries.map((entry, position) => {
                  const index = start + position;
                  return (
                    <button
                      key={entry.emoji}
                      type="button"
                      className={cx("crpl-emoji__cell", entry.emoji === value && "is-current")}
                      aria-label={entry.name}
                      aria-pressed={entry.emoji === value}
                      title={entry.name}
                      tabIndex={index === current ? 0 : -1}
                      data-emoji-index={index}
                      onFocus={() => setActive(index)}
                      onKeyDown={(event) => onCellKey(event, index)}
                      onClick={() => onPick(entry.emoji)}
                    >
                      {entry.emoji}
                    </button>
                  );
                })}
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}
