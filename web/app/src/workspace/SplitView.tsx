import { resizeSplit, type LayoutNode, type SplitNode } from "@corvane/core";
import { Fragment, useRef } from "react";
import { useSessionContext } from "../session/SessionProvider";
import { Resizer } from "./Resizer";
import { dividerPercent, dragPairShares } from "./splitGeometry";
import { TabGroupView } from "./TabGroupView";

/** One node of the main area: a split of panes, or a tab group. */
export function LayoutNodeView({ node }: { node: LayoutNode }) {
  return node.type === "tabs" ? <TabGroupView group={node} /> : <SplitView split={node} />;
}

/** Panes side by side or stacked, with a divider between each two. */
export function SplitView({ split }: { split: SplitNode }) {
  const { workspace } = useSessionContext();
  const container = useRef<HTMLDivElement>(null);
  const panes = useRef<(HTMLDivElement | null)[]>([]);
  const start = useRef<{ sizes: number[]; length: number } | null>(null);
  const horizontal = split.direction === "horizontal";

  const store = (sizes: number[]) => workspace.update((state) => resizeSplit(state, split.id, sizes));
  const pairAfterMove = (index: number, distance: number, base: readonly number[], length: number) => {
    const sizes = [...base];
    const [first, second] = dragPairShares(base[index]!, base[index + 1]!, distance, length);
    sizes[index] = first;
    sizes[index + 1] = second;
    return sizes;
  };
  const containerLength = () => {
    const rect = container.current?.getBoundingClientRect();
    return rect ? (horizontal ? rect.width : rect.height) : 0;
  };
  const total = split.sizes.reduce((sum, size) => sum + size, 0) || 1;

  return (
    <div ref={container} className={`sh-split sh-split--${split.direction}`} data-split-id={split.id}>
      {split.children.map((child, index) => (
        <Fragment key={child.id}>
          {index > 0 ? (
            <Resizer
              orientation={horizontal ? "vertical" : "horizontal"}
              label={horizontal ? "Resize panes" : "Resize panes vertically"}
              valueNow={dividerPercent(split.sizes[index - 1]!, split.sizes[index]!)}
              valueMin={5}
              valueMax={95}
              onDragStart={() => {
                start.current = { sizes: split.sizes.map((size) => size / total), length: containerLength() };
              }}
              onDrag={(distance) => {
                const base = start.current;
                if (!base) return;
                const sizes = pairAfterMove(index - 1, distance, base.sizes, base.length);
                for (const [at, size] of sizes.entries()) panes.current[at]?.style.setProperty("flex-grow", String(size));
              }}
              onDragEnd={(distance) => {
                const base = start.current;
                start.current = null;
                if (base && distance !== 0) store(pairAfterMove(index - 1, distance, base.sizes, base.length));
              }}
              onStep={(pixels) => store(pairAfterMove(index - 1, pixels, split.sizes.map((size) => size / total), containerLength()))}
              onReset={() => {
                const sizes = [...split.sizes];
                const pair = sizes[index - 1]! + sizes[index]!;
                sizes[index - 1] = pair / 2;
                sizes[index] = pair / 2;
                store(sizes);
              }}
            />
          ) : null}
          <div
            ref={(element) => {
              panes.current[index] = element;
            }}
            className="sh-split__pane"
            style={{ flexGrow: split.sizes[index], flexShrink: 1, flexBasis: 0 }}
          >
            <LayoutNodeView node={child} />
          </div>
        </Fragment>
      ))}
    </div>
  );
}
