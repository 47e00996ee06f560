import { Button, IconButton, SearchField, Slider, TextField, Toggle, cx } from "@corvane/ui";
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { countText } from "./graphCounts";
import {
  GRAPH_SETTING_RANGES,
  MAX_COLOR_GROUPS,
  nextGroupColor,
  normalizeGroupColor,
  resetGraphState,
  type GraphViewForces,
  type GraphViewState,
  type SettingRange,
} from "./graphState";

/** The search box is stored this long after the last keystroke. */
const SEARCH_DELAY_MS = 200;

interface PanelProps {
  readonly state: GraphViewState;
  readonly nodeCount: number;
  readonly linkCount: number;
  readonly update: (patch: Partial<GraphViewState>) => void;
}

function twoDecimals(value: number): string {
  return String(Math.round(value * 100) / 100);
}

function wholeNumber(value: number): string {
  return String(Math.round(value));
}

/** The graph's settings: filters, colour groups, display and forces, each section collapsible. */
export function GraphSettingsPanel({ state, nodeCount, linkCount, update }: PanelProps) {
  const toggleSection = (id: string) => {
    const collapsed = state.collapsed.includes(id) ? state.collapsed.filter((each) => each !== id) : [...state.collapsed, id];
    update({ collapsed });
  };
  const section = (id: string, title: string, body: ReactNode) => (
    <PanelSection id={id} title={title} open={!state.collapsed.includes(id)} onToggle={() => toggleSection(id)}>
      {body}
    </PanelSection>
  );
  const setForce = (key: keyof GraphViewForces, value: number) => update({ forces: { ...state.forces, [key]: value } });
  const slider = (label: string, value: number, range: SettingRange, onChange: (value: number) => void, format = twoDecimals) => (
    <label className="cr-graph__slider">
      <span className="cr-graph__slider-label">{label}</span>
      <Slider value={value} min={range.min} max={range.max} step={range.step} showValue formatValue={format} aria-label={label} onChange={onChange} />
    </label>
  );
  const toggle = (label: string, checked: boolean, onChange: (value: boolean) => void) => (
    <Toggle className="cr-graph__switch" label={label} checked={checked} onChange={onChange} />
  );

  return (
    <aside className="cr-graph__panel" aria-label="Graph settings">
      <div className="cr-graph__panel-scroll">
        {section(
          "filters",
          "Filters",
          <>
            <SearchDraft value={state.search} onCommit={(search) => update({ search })} />
            {toggle("Tags", state.showTags, (showTags) => update({ showTags }))}
            {toggle("Attachments", state.showAttachments, (showAttachments) => update({ showAttachments }))}
            {toggle("Existing files only", state.existingOnly, (existingOnly) => update({ existingOnly }))}
            {toggle("Orphans", state.showOrphans, (showOrphans) => update({ showOrphans }))}
          </>,
        )}
        {section("groups", "Groups", <ColorGroups state={state} update={update} />)}
        {section(
          "display",
          "Display",
          <>
            {toggle("Arrows", state.arrows, (arrows) => update({ arrows }))}
            {slider("Label fade threshold", state.labelThreshold, GRAPH_SETTING_RANGES.labelThreshold, (labelThreshold) => update({ labelThreshold }))}
            {slider("Node size", state.nodeSize, GRAPH_SETTING_RANGES.nodeSize, (nodeSize) => update({ nodeSize }))}
            {slider("Link thickness", state.linkThickness, GRAPH_SETTING_RANGES.linkThickness, (linkThickness) => update({ linkThickness }))}
          </>,
        )}
        {section(
          "forces",
          "Forces",
          <>
            {slider("Center force", state.forces.center, GRAPH_SETTING_RANGES.center, (value) => setForce("center", value))}
            {slider("Repel force", state.forces.repel, GRAPH_SETTING_RANGES.repel, (value) => setForce("repel", value), wholeNumber)}
            {slider("Link force", state.forces.linkForce, GRAPH_SETTING_RANGES.linkForce, (value) => setForce("linkForce", value))}
            {slider("Link distance", state.forces.linkDistance, GRAPH_SETTING_RANGES.linkDistance, (value) => setForce("linkDistance", value), wholeNumber)}
          </>,
        )}
      </div>
      <footer className="cr-graph__panel-footer">
        <span className="cr-graph__counts cr-tabular">
          {countText(nodeCount, "node")} · {countText(linkCount, "link")}
        </span>
        <Button size="sm" variant="ghost" onClick={() => update(resetGraphState(state))}>
          Reset
        </Button>
      </footer>
    </aside>
  );
}

function PanelSection({ id, title, open, onToggle, children }: { id: string; title: string; open: boolean; onToggle: () => void; children: ReactNode }) {
  const bodyId = useId();
  return (
    <section className={cx("cr-graph__section", open && "is-open")} data-section={id}>
      <button type="button" className="cr-graph__section-head" aria-expanded={open} aria-controls={bodyId} onClick={onToggle}>
        <span className="cr-graph__chevron" aria-hidden="true">
          {open ? "▾" : "▸"}
        </span>
        {title}
      </button>
      {open ? (
        <div className="cr-graph__section-body" id={bodyId}>
          {children}
        </div>
      ) : null}
    </section>
  );
}

function SearchDraft({ value, onCommit }: { value: string; onCommit: (value: string) => void }) {
  const [draft, setDraft] = useState(value);
  const committed = useRef(value);
  // A stored search that changes from elsewhere (Reset, another window) replaces the draft.
  useEffect(() => {
    if (value !== committed.current) {
      committed.current = value;
      setDraft(value);
    }
  }, [value]);
  useEffect(() => {
    if (draft === committed.current) return;
    const timer = setTimeout(() => {
      committed.current = draft;
      onCommit(draft);
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [draft, onCommit]);
  return <SearchField className="cr-graph__search" value={draft} onValueChange={setDraft} placeholder="Search notes…" aria-label="Filter notes" spellCheck={false} />;
}

function ColorGroups({ state, update }: { state: GraphViewState; update: (patch: Partial<GraphViewState>) => void }) {
  const groups = state.colorGroups;
  const change = (index: number, patch: { query?: string; color?: string }) =>
    update({ colorGroups: groups.map((group, at) => (at === index ? { ...group, ...patch } : group)) });
  return (
    <>
      {groups.length === 0 ? (
        <p className="cr-graph__hint">
          Colour notes that match a search, like <code className="cr-code">tag:#project</code> or <code className="cr-code">path:Daily/</code>.
        </p>
      ) : (
        <ul className="cr-graph__groups">
          {groups.map((group, index) => {
            const number = index + 1;
            return (
              <li key={index} className="cr-graph__group">
                <input
                  type="color"
                  className="cr-graph__group-color"
                  value={group.color.length === 4 ? `#${[...group.color.slice(1)].map((digit) => digit + digit).join("")}` : group.color}
                  aria-label={`Colour of group ${number}`}
                  onChange={(event) => {
                    const color = normalizeGroupColor(event.target.value);
                    if (color !== null) change(index, { color });
                  }}
                />
                <TextField
                  className="cr-graph__group-query"
                  value={group.query}
                  placeholder="tag:#idea"
                  aria-label={`Query of group ${number}`}
                  spellCheck={false}
                  onChange={(event) => change(index, { query: event.target.value })}
                />
                <IconButton icon="x" size="sm" aria-label={`Remove group ${number}`} onClick={() => update({ colorGroups: groups.filter((_, at) => at !== index) })} />
              </li>
            );
          })}
        </ul>
      )}
      <Button size="sm" variant="secondary" disabled={groups.length >= MAX_COLOR_GROUPS} onClick={() => update({ colorGroups: [...groups, { query: "", color: nextGroupColor(groups) }] })}>
        New group
      </Button>
    </>
  );
}
