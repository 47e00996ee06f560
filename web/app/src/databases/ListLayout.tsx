import { Button, Icon, IconButton, cx } from "@corvane/ui";
import { CardValues } from "./CardValues";
import type { LayoutProps } from "./layoutProps";
import { ProgressBadge } from "./ProgressBadge";
import { rowProgress, type TreeRow } from "./subtasks";
import { useRowTree } from "./useRowTree";

/** The list layout: the rows as a tree of items with their values and an "Add subtask" button. */
export function ListLayout(props: LayoutProps) {
  const { ctx, def, result, actions, properties, compact } = props;
  const view = result.view;
  const { tree, expanded, setOpen } = useRowTree(ctx, result.rows);
  const addSubtask = async (node: TreeRow) => {
    setOpen(node.row.path, true);
    const path = await actions.addSubtask(node.row);
    if (path !== null) actions.openRow(path);
  };
  const items = (nodes: readonly TreeRow[]) =>
    nodes.map((node) => {
      const open = expanded.has(node.row.path);
      const title = node.row.title;
      return (
        <li key={node.row.path} className={cx("crdb-list__item", node.depth > 0 && "is-subtask")} data-path={node.row.path}>
          <div className="crdb-list__line">
            {node.children.length > 0 ? (
              <button type="button" className="crdb-expand" aria-expanded={open} aria-label={`${open ? "Collapse" : "Expand"} subtasks of ${title}`} onClick={() => setOpen(node.row.path, !open)}>
                <Icon name={open ? "chevron-down" : "chevron-right"} size={12} />
              </button>
            ) : (
              <span className="crdb-expand" aria-hidden="true" />
            )}
            <button type="button" className="crdb-title" title={`Open ${title}`} onClick={(event) => actions.openRow(node.row.path, { newTab: event.ctrlKey || event.metaKey })}>
              <Icon name="file-text" size={13} />
              {title}
            </button>
            <ProgressBadge progress={rowProgress(ctx.vault, node)} />
            {compact ? null : <CardValues ctx={ctx} def={def} row={node.row} properties={properties} />}
            <IconButton icon="plus" size="sm" className="crdb-addsub" aria-label={`Add subtask to ${title}`} tooltip="Add subtask" onClick={() => void addSubtask(node)} />
          </div>
          {open && node.children.length > 0 ? (
            <ul className="crdb-list__children" aria-label={`Subtasks of ${title}`}>
              {items(node.children)}
            </ul>
          ) : null}
        </li>
      );
    });
  return (
    <div className={cx("crdb-list-wrap", compact && "is-compact")}>
      <ul className="crdb-list" aria-label={`${view.name} list`}>
        {items(tree)}
      </ul>
      {result.rows.length === 0 ? <p className="crdb-empty-line">No rows match this view.</p> : null}
      <Button variant="ghost" size="sm" icon="plus" className="crdb-newrow" onClick={() => void actions.newRow()}>
        New row
      </Button>
    </div>
  );
}
