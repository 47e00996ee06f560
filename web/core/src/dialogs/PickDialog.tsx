import { Listbox, Modal, SearchField, useBackHandler, type ListboxHandle } from "@corvane/ui";
import { useMemo, useRef, useState } from "react";
import type { QueuedPick } from "../ui/dialogTypes";
import { pickRows, type PickRow } from "./pickRows";

/** Height of the pick dialog's list. */
const PICK_LIST_MAX_HEIGHT = 320;

/** A pick from a filtered list: answers the chosen item's value, or null when cancelled. */
export function PickDialog({ request }: { request: QueuedPick }) {
  const { opts, resolve } = request;
  const [filter, setFilter] = useState("");
  const [active, setActive] = useState(0);
  const listRef = useRef<ListboxHandle | null>(null);
  const inputRef = useRef<HTMLInputElement | null>(null);
  const rows = useMemo(() => pickRows(opts.items, filter), [opts.items, filter]);
  const cancel = () => resolve(null);
  useBackHandler(true, cancel);
  const choose = (row: PickRow) => resolve(row.item.value ?? null);

  return (
    <Modal open size="md" title={opts.title} onClose={cancel} initialFocus={inputRef}>
      <div className="sh-pick">
        <SearchField
          ref={inputRef}
          value={filter}
          placeholder={opts.placeholder ?? "Type to filter"}
          aria-label={opts.placeholder ?? "Type to filter"}
          onValueChange={(value) => {
            setFilter(value);
            setActive(0);
          }}
          onKeyDown={(event) => {
            if (listRef.current?.handleKeyDown(event)) event.stopPropagation();
          }}
        />
        <Listbox
          ref={listRef}
          items={rows}
          activeIndex={active}
          onActiveIndexChange={setActive}
          onSelect={choose}
          aria-label={opts.title}
          maxHeight={PICK_LIST_MAX_HEIGHT}
          tabbable={false}
          emptyMessage={opts.emptyText ?? "Nothing matches"}
        />
      </div>
    </Modal>
  );
}
