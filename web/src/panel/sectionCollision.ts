// Where a dragged board section would land: the section under the pointer, else (without a
// dragged rectangle) the closest corners, else the first section whose middle lies below the
// dragged section's top edge, or the last one.

import { closestCorners, pointerWithin, type CollisionDetection } from "@dnd-kit/core";
import { isBoardSectionId } from "./sectionOrder";

export const boardSectionCollision: CollisionDetection = (args) => {
  const sections = args.droppableContainers.filter((container) => isBoardSectionId(container.id));
  const scoped = { ...args, droppableContainers: sections };
  const under = pointerWithin(scoped);
  if (under.length > 0) return under;
  const dragged = args.collisionRect;
  if (!dragged) return closestCorners(scoped);
  const placed = sections
    .map((container) => ({ container, rect: args.droppableRects.get(container.id) }))
    .filter((entry): entry is { container: (typeof sections)[number]; rect: NonNullable<typeof entry.rect> } => Boolean(entry.rect))
    .sort((a, b) => a.rect.top - b.rect.top);
  if (placed.length === 0) return [];
  const below = placed.find((entry) => entry.rect.top + entry.rect.height / 2 > dragged.top) ?? placed[placed.length - 1];
  return [{ id: below.container.id, data: { droppableContainer: below.container, value: 0 } }];
};
