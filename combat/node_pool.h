// Fixed pools of intrusive nodes (particles, projectiles) and the managers' lists of systems: a free list and
// a circular active list behind a sentinel, newest first, so the effect systems never allocate while a frame runs.
#pragma once

// Node needs `next`, `previous` and `reset()`.
template <class Node> void buildNodePool(Node* pool, int n, Node*& freeList, Node& sentinel)
{
    freeList = nullptr;
    for (int i = n - 1; i >= 0; --i) {
        pool[i].reset();
        pool[i].next = freeList;
        freeList = &pool[i];
    }
    sentinel.next = sentinel.previous = &sentinel;
}

// Moves a free node to the front of the active list; nullptr when the pool is used up.
template <class Node> Node* takePoolNode(Node*& freeList, Node& sentinel)
{
    Node* n = freeList;
    if (!n)
        return nullptr;
    freeList = n->next;
    n->previous = &sentinel;
    n->next = sentinel.next;
    sentinel.next->previous = n;
    sentinel.next = n;
    return n;
}

// Unlinks an active node and gives it back to the free list.
template <class Node> void releasePoolNode(Node*& freeList, Node* n)
{
    n->previous->next = n->next;
    n->next->previous = n->previous;
    n->previous = nullptr;
    n->next = freeList;
    freeList = n;
}

// The managers' lists of owned systems: doubly linked through `previous` and `next`, newest at head.
template <class S> void linkSystemFront(S*& head, S* s)
{
    s->previous = nullptr;
    s->next = head;
    if (head)
        head->previous = s;
    head = s;
}

template <class S> S* oldestSystem(S* head)
{
    S* t = head;
    while (t && t->next)
        t = t->next;
    return t;
}

template <class S> void unlinkSystem(S*& head, S* s)
{
    if (s->previous)
        s->previous->next = s->next;
    else
        head = s->next;
    if (s->next)
        s->next->previous = s->previous;
}
