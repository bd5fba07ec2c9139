// The starter boards offered by the onboarding.

export interface TemplateColumn {
  title: string;
}

export interface TemplateCard {
  content: string;
  /** Index into the template's columns. */
  columnIndex: number;
  /** Palette id; "lemon" when missing. */
  color?: string;
}

export interface BoardTemplate {
  id: string;
  name: string;
  description: string;
  columns: TemplateColumn[];
  cards: TemplateCard[];
}

export const boardTemplates: readonly BoardTemplate[] = [
  {
    id: "software",
    name: "Software Dev",
    description: "Track features from backlog to shipped",
    columns: [
      { title: "Backlog" },
      { title: "In Progress" },
      { title: "Review" },
      { title: "Done" },
    ],
    cards: [
      { content: "Set up CI pipeline", columnIndex: 0, color: "sky" },
      { content: "Design login page", columnIndex: 0, color: "lavender" },
      { content: "Fix navbar overflow", columnIndex: 1, color: "peach" },
      { content: "Write unit tests", columnIndex: 2, color: "mint" },
    ],
  },
  {
    id: "project",
    name: "Project Management",
    description: "Organize ideas through completion",
    columns: [{ title: "Ideas" }, { title: "To Do" }, { title: "Doing" }, { title: "Done" }],
    cards: [
      { content: "Research competitors", columnIndex: 0, color: "lavender" },
      { content: "Draft project timeline", columnIndex: 1, color: "sky" },
      { content: "Weekly team sync", columnIndex: 2, color: "mint" },
    ],
  },
  {
    id: "personal",
    name: "Personal",
    description: "Simple task tracking",
    columns: [{ title: "Tasks" }, { title: "In Progress" }, { title: "Done" }],
    cards: [
      { content: "Grocery shopping", columnIndex: 0, color: "lemon" },
      { content: "Book dentist appointment", columnIndex: 0, color: "rose" },
      { content: "Read chapter 5", columnIndex: 1, color: "mint" },
    ],
  },
  {
    id: "blank",
    name: "Blank Board",
    description: "Start from scratch",
    columns: [{ title: "Tasks" }],
    cards: [],
  },
];
