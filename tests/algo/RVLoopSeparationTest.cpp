/*
 * Checks the loop separation query against a plain reference: group all triangles without crossing
 * the blocked edges and see whether more than one group remains. Random edge sets are tried on a
 * torus, an open grid and a sphere.
 */
#include "algo/RVLoopSeparation.h"

#include "RVBoolArray.h"
#include "RVMesh3D.h"
#include "algo/RVTopoAlgo.h"
#include "fixtures/RVMeshFixtures.h"

#include <gtest/gtest.h>

#include <random>

// The floods answer what a grouping of the whole layer answers, on random blocked sets of every size.
TEST(RVLoopSeparationTest, AgreesWithWholeGrouping) {
    RVMesh3D torus, grid, sphere;
    RVMeshFixtures::torus(torus, 8, 6);
    RVMeshFixtures::grid(grid, 5, 4, false);
    RVMeshFixtures::sphere(sphere, 8, 5);
    // A fixed seed repeats the same sets on a given library.
    std::mt19937 rng(7);
    int separating = 0, total = 0;
    for (const RVMesh3D* mesh : {&torus, &grid, &sphere}) {
        const RVMesh3DTopoCache& topo = mesh->getTopoCache(true);
        const int ne = topo.getNumEdges();
        // One object serves all trials of a mesh, so leftovers of one query must not change the
        // next.
        RVLoopSeparation separation;
        for (int trial = 0; trial < 300; trial++) {
            const int n = 1 + int(rng() % unsigned(ne / 2));
            RVArray<int> edges;
            RVBoolArray flags(ne, false);
            for (int k = 0; k < n; k++) {
                // Edges may be drawn twice: the list then holds duplicates, while the flag is
                // simply set again.
                const int e = int(rng() % unsigned(ne));
                edges.push_back(e);
                flags.set(e);
            }
            RVArrayByBlocs<int> groups;
            RVArray<int> groupOf;
            RVTopoAlgo::groupConnectedTriangles_Manifold(groups, groupOf, topo, &flags);
            const bool literal = groups.getNumBlocs() > 1;
            EXPECT_EQ(literal, separation.separates(topo, edges, flags)) << "trial " << trial << " n " << n;
            separating += literal;
            total++;
        }
    }
    // Both answers occur.
    EXPECT_GT(separating, 0);
    EXPECT_LT(separating, total);
}
