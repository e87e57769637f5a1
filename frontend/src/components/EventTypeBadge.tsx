import { Badge } from "@/components/ui/badge";
import { EVENT_CATEGORY_VARIANT, eventCategory } from "@/lib/events";

/** The category of an event or fault type code as a badge in its style. */
export function EventCategoryBadge({ type }: { type: number }) {
  const category = eventCategory(type);
  return <Badge variant={EVENT_CATEGORY_VARIANT[category]}>{category}</Badge>;
}
