import { formatHotkey, uiStore, type Command, type UiStore } from "@corvane/core";
import { Icon, Kbd, Listbox, isIconName, type ListboxHandle, type ListboxItem } from "@corvane/ui";
import { useLayoutEffect, useMemo, useRef, useState } from "react";
import { useCommandsVersion, useSession } from "../session/sessionContext";
import { OverlayPanel } from "./OverlayPanel";
import { rankCommands } from "./rankCommands";
import { useUiState } from "./useUiState";

/** Height of the palette's list. */
export const OVERLAY_LIST_MAX_HEIGHT = 380;

/** The platform text the key hints are drawn for: Apple's symbols where the modifier is Meta. */
export function keyHintPlatform(modKey: "Meta" | "Ctrl"): string {
  return modKey === "Meta" ? "Mac" : "Linux";
}

interface CommandItem extends ListboxItem {
  readonly command: Command;
}

/** Props of `CommandPalette` and `QuickSwitcher`: the UI store whose flag shows them (the page's by default). */
export interface OverlayProps {
  store?: UiStore;
}

/** The command palette, shown while the UI store's `paletteOpen` is set. */
export function CommandPalette({ store = uiStore }: OverlayProps) {
  const open = useUiState(store, (state) => state.paletteOpen);
  return open ? <CommandPaletteBody store={store} /> : null;
}

function CommandPaletteBody({ store }: { store: UiStore }) {
  const { commands, ctx } = useSession();
  const version = useCommandsVersion();
  const recent = useUiState(store, (state) => state.recentCommands);
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const inputRef = useRef<HTMLInputElement | null>(null);
  const listRef = useRef<ListboxHandle | null>(null);

  // The registry's list is taken when the palette opens and again whenever the registry changes (`version`).
  const available = useMemo(() => commands.list(), [commands, version]);
  const platform = keyHintPlatform(ctx.platform.modKey);
  const items = useMemo<CommandItem[]>(
    () =>
      rankCommands(available, query, recent).map(({ command, ranges }) => {
        const hotkey = commands.hotkeysFor(command.id)[0];
        return {
          id: command.id,
          label: command.name,
          secondary: command.section,
          icon: command.icon !== undefined && isIconName(command.icon) ? command.icon : undefined,
          highlight: ranges,
          meta: hotkey ? <Kbd keys={formatHotkey(hotkey)} platform={platform} /> : undefined,
          command,
        };
      }),
    [available, commands, query, recent, platform],
  );

  useLayoutEffect(() => inputRef.current?.focus({ preventScroll: true }), []);

  const close = () => store.setPalette(false);
  const choose = (item: CommandItem) => {
    close();
    store.noteCommandUsed(item.command.id);
    // Started on the next turn, once the palette is gone; the registry reports failures.
    setTimeout(() => void commands.run(item.command.id), 0);
  };

  return (
    <OverlayPanel name="palette" label="Command palette" onClose={close}>
      <div className="sh-overlay__search">
        <Icon name="command" size={16} className="sh-overlay__search-icon" />
        <input
          ref={inputRef}
          className="sh-overlay__input"
          value={query}
          placeholder="Type a command"
          aria-label="Command palette"
          aria-controls="sh-palette-list"
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => {
            setQuery(event.target.value);
            setActive(0);
          }}
          onKeyDown={(event) => {
            if (listRef.current?.handleKeyDown(event)) event.stopPropagation();
          }}
        />
      </div>
      <Listbox
        ref={listRef}
        id="sh-palette-list"
        className="sh-overlay__list"
        items={items}
        activeIndex={active}
        onActiveIndexChange={setActive}
        onSelect={choose}
        aria-label="Commands"
        maxHeight={OVERLAY_LIST_MAX_HEIGHT}
        tabbable={false}
        emptyMessage="No matching commands"
      />
    </OverlayPanel>
  );
}
