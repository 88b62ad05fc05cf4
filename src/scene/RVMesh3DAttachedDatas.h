// A mesh's named data layers (int, float, double or vector values per triangle, vertex or UV vertex)
// with the current layer of each kind and the colours computed from them, which the mesh and its UV
// layer borrow by pointer. Owned by its mesh; it owns every layer it holds.
#pragma once

#include "RVArray.h"
#include "RVHistogram.h"
#include "RVString.h"
#include "RVVector.h"

class RVMesh3D;

// What one value of a layer belongs to.
enum RVAttachType { ATTACH_TRIANGLE = 1, ATTACH_VERTEX = 2, ATTACH_UV = 3 };

// The colour settings of a layer and statistics of its values computed on request. A layer is always
// deleted as its own type, through the typed list that holds it, so the destructor is not virtual.
class RVMesh3DAttachedDataBase {
public:
    // Colour modes 0 to 5 are the ramps of the colour server; this one uses m_explicitColors as they are.
    enum { COLOR_MODE_EXPLICIT = 6 };

    RVString m_id;
    int m_attachType;
    bool m_useLogScale;
    int m_colorMode;
    RVArray<RVVector3f> m_rampColors;
    RVArray<RVVector3f> m_explicitColors;
    // Both 0: no colour range is set and the real range is used.
    mutable float m_minValueForColors, m_maxValueForColors;
    // Range of the finite values; both 0 means not computed yet.
    mutable float m_realMinValue, m_realMaxValue;
    // A negative-infinite or NaN value, a positive-infinite value.
    mutable bool m_hasMinusINFValue, m_hasPlusINFValue;
    mutable RVHistogram m_histogram;
    mutable RVLogarithmicHistogram m_logHistogram;

    // Element i as a float (a vector counts by its length); 0 outside the values.
    virtual float getFloatValue(int i) const = 0;
    virtual void computeRealMinMaxValues() const = 0;
    virtual void computeHistogram() const = 0;
    virtual void computeLogHistogram() const = 0;

    float getRealMinValue() const;
    float getRealMaxValue() const;
    bool hasMinusINFValue() const;
    bool hasPlusINFValue() const;
    float getMinValueForColors() const;
    float getMaxValueForColors() const;
    void updateMinMaxValuesForColors() const;
    bool hasSpecificMinMaxForColors() const;
    void resetMinMaxValuesForColors();
    // Forgets both ranges; the infinity flags and the histograms stay.
    void onBeforeArrayModif();
    // Computed on the first request and kept.
    const RVHistogram& getHistogram() const;
    const RVLogarithmicHistogram& getLogHistogram() const;

protected:
    RVMesh3DAttachedDataBase();
    RVMesh3DAttachedDataBase(const RVMesh3DAttachedDataBase& other) = default;
    RVMesh3DAttachedDataBase& operator=(const RVMesh3DAttachedDataBase& other) = default;
    ~RVMesh3DAttachedDataBase() {}

    // The shared steps of the statistics, over getFloatValue.
    void computeRealMinMaxFromFloatValues(int n) const;
    void computeHistogramFromFloatValues(int n) const;
    void computeLogHistogramFromFloatValues(int n) const;
};

// One layer of values of type T: int, float, double or RVVector3f. Callers write m_values directly.
template <class T> class RVMesh3DAttachedData final : public RVMesh3DAttachedDataBase {
public:
    RVArray<T> m_values;

    RVMesh3DAttachedData() {}
    RVMesh3DAttachedData(const RVString& id, int attachType) {
        m_id = id;
        m_attachType = attachType;
    }

    float getFloatValue(int i) const override;
    void computeRealMinMaxValues() const override { computeRealMinMaxFromFloatValues(m_values.size()); }
    void computeHistogram() const override { computeHistogramFromFloatValues(m_values.size()); }
    void computeLogHistogram() const override { computeLogHistogramFromFloatValues(m_values.size()); }
};

template <> inline float RVMesh3DAttachedData<int>::getFloatValue(int i) const {
    return i >= 0 && i < m_values.size() ? float(m_values[i]) : 0.f;
}
template <> inline float RVMesh3DAttachedData<float>::getFloatValue(int i) const {
    return i >= 0 && i < m_values.size() ? m_values[i] : 0.f;
}
template <> inline float RVMesh3DAttachedData<double>::getFloatValue(int i) const {
    return i >= 0 && i < m_values.size() ? float(m_values[i]) : 0.f;
}
template <> inline float RVMesh3DAttachedData<RVVector3f>::getFloatValue(int i) const {
    return i >= 0 && i < m_values.size() ? m_values[i].length() : 0.f;
}

class RVMesh3DAttachedDatas {
public:
    static constexpr int ATTACH_TRIANGLE = ::ATTACH_TRIANGLE;
    static constexpr int ATTACH_VERTEX = ::ATTACH_VERTEX;
    static constexpr int ATTACH_UV = ::ATTACH_UV;

    RVArray<RVMesh3DAttachedData<int>*> m_intDatas;
    RVArray<RVMesh3DAttachedData<float>*> m_floatDatas;
    RVArray<RVMesh3DAttachedData<double>*> m_doubleDatas;
    RVArray<RVMesh3DAttachedData<RVVector3f>*> m_vector3fDatas;
    RVMesh3D* m_mesh;
    RVString m_currentVertexDataId;
    RVString m_currentTriangleDataId;
    RVString m_currentUVsDataId;
    RVArray<RVVector3f> m_cornerColors;
    RVArray<RVVector3f> m_vertexColors;
    RVArray<RVVector3f> m_triangleColors;
    RVArray<RVVector3f> m_uvsColors;
    int m_modifDepth;
    bool m_colorsDirty;

    explicit RVMesh3DAttachedDatas(RVMesh3D* mesh);
    ~RVMesh3DAttachedDatas();

    // Ids match as byte strings; an id without a buffer matches only an id without one, while the empty
    // text matches only the empty text.
    static bool sameId(const RVString& a, const RVString& b);

    // The layer of type T with that id, null when none.
    template <class T> const RVMesh3DAttachedData<T>* getAttachedData(RVString id) const;
    // The same, with its ranges forgotten since the caller is about to change it.
    template <class T> RVMesh3DAttachedData<T>* getAttachedDataForModif(RVString id);
    // An existing layer is returned as it is, whatever its kind; else a new empty one is appended.
    template <class T> RVMesh3DAttachedData<T>* getOrCreateAttachedData(RVString id, int attachType, bool* created);
    template <class T> RVArray<RVMesh3DAttachedData<T>*>& getAttachedDatasForModif();
    template <class T> const RVArray<RVMesh3DAttachedData<T>*>& getAttachedDatas() const;

    // Searched in the float, int, double and vector lists, in this order.
    const RVMesh3DAttachedDataBase* getAttachedDataBase(RVString id) const;
    RVMesh3DAttachedDataBase* getAttachedDataBase(RVString id);

    // The layer named by the current id of each kind, searched in the float, double, int and vector lists.
    const RVMesh3DAttachedDataBase* getCurrentVertexDataBase() const;
    const RVMesh3DAttachedDataBase* getCurrentTriangleDataBase() const;
    const RVMesh3DAttachedDataBase* getCurrentUVDataBase() const;
    RVMesh3DAttachedDataBase* getCurrentVertexDataBaseForModif();
    RVMesh3DAttachedDataBase* getCurrentTriangleDataBaseForModif();
    RVMesh3DAttachedDataBase* getCurrentUVDataBaseForModif();
    const RVMesh3DAttachedDataBase* getCurrentDataBase_(const RVString& id) const;
    RVMesh3DAttachedDataBase* getCurrentDataBaseForModif_(const RVString& id);

    RVString getCurrentVertexDataId() const { return m_currentVertexDataId; }
    RVString getCurrentTriangleDataId() const { return m_currentTriangleDataId; }
    RVString getCurrentUVsDataId() const { return m_currentUVsDataId; }
    void setCurrentVertexDataId(RVString id);
    void setCurrentTriangleDataId(RVString id);
    void setCurrentUVsDataId(RVString id);
    // Makes the layer current for its own kind and clears the two other current ids.
    void setCurrentDataIdAuto(RVString id);
    // Empties the current ids that name no layer.
    void checkCurrentIds();

    // Change brackets: closing the outermost one marks the colours for recomputation.
    RVMesh3DAttachedDatas& startModif();
    int endModif();

    void removeAttachedData(RVString id);
    void removeAllTriangleDatas();
    void removeAllVertexDatas();
    void removeAllUVsDatas();
    // Removes the per-vertex and per-triangle layers; the per-UV ones stay.
    void clear();
    // Removes the layers of that kind named by its current id; the id stays.
    void removeCurrentTriangleData();
    void removeCurrentVertexData();
    void removeCurrentUVsData();
    // Removes every layer whose value count is not the element count of its kind.
    void removeAllBadSizedDatas();

    // Replaces this container's layers by copies of the other's; current ids, colours and owner stay.
    void copy(const RVMesh3DAttachedDatas& other);
    // Exchanges the layer lists only.
    void swap(RVMesh3DAttachedDatas& other);

    // After reading: the host's colours, else its mask, as vertex colours; its polygroups as triangle colours.
    void colorizeWithKarvixDatas();

    // Colours of the current layers, lent to the mesh and its UV layer. An array is lent only when it
    // holds one colour per element of its kind.
    bool computeColors_Generic(RVArray<RVVector3f>& out, const RVString& id);
    bool computeVertexColors();
    bool computeTriangleColors();
    bool computeUVsColors();
    // Per corner: the red of the current vertex layer's colour times the current triangle layer's colour.
    bool computeCornerColors();
    // Recomputes the colours when a change bracket closed since the last time.
    void updateColors();
    void clearCornerColors();
    void clearVertexColors();
    void clearTriangleColors();
    void clearUVsColors();

private:
    RVMesh3DAttachedDatas(const RVMesh3DAttachedDatas&) = delete;
    RVMesh3DAttachedDatas& operator=(const RVMesh3DAttachedDatas&) = delete;

    void deleteAllDatas();
    // Deletes the layers the predicate picks, walking each list from its end.
    template <class Pred> void removeDatasIf(Pred pred);
    int getNumElements(int attachType) const;
};

template <> inline RVArray<RVMesh3DAttachedData<int>*>& RVMesh3DAttachedDatas::getAttachedDatasForModif<int>() {
    return m_intDatas;
}
template <> inline RVArray<RVMesh3DAttachedData<float>*>& RVMesh3DAttachedDatas::getAttachedDatasForModif<float>() {
    return m_floatDatas;
}
template <> inline RVArray<RVMesh3DAttachedData<double>*>& RVMesh3DAttachedDatas::getAttachedDatasForModif<double>() {
    return m_doubleDatas;
}
template <>
inline RVArray<RVMesh3DAttachedData<RVVector3f>*>& RVMesh3DAttachedDatas::getAttachedDatasForModif<RVVector3f>() {
    return m_vector3fDatas;
}

template <class T> const RVArray<RVMesh3DAttachedData<T>*>& RVMesh3DAttachedDatas::getAttachedDatas() const {
    return const_cast<RVMesh3DAttachedDatas*>(this)->getAttachedDatasForModif<T>();
}

template <class T> const RVMesh3DAttachedData<T>* RVMesh3DAttachedDatas::getAttachedData(RVString id) const {
    const RVArray<RVMesh3DAttachedData<T>*>& list = getAttachedDatas<T>();
    for (int i = 0; i < list.size(); i++)
        if (sameId(list[i]->m_id, id))
            return list[i];
    return nullptr;
}

template <class T> RVMesh3DAttachedData<T>* RVMesh3DAttachedDatas::getAttachedDataForModif(RVString id) {
    RVMesh3DAttachedData<T>* data = const_cast<RVMesh3DAttachedData<T>*>(getAttachedData<T>(id));
    if (data)
        data->onBeforeArrayModif();
    return data;
}

template <class T>
RVMesh3DAttachedData<T>* RVMesh3DAttachedDatas::getOrCreateAttachedData(RVString id, int attachType, bool* created) {
    RVMesh3DAttachedData<T>* data = getAttachedDataForModif<T>(id);
    if (created)
        *created = data == nullptr;
    if (data)
        return data;
    RVArray<RVMesh3DAttachedData<T>*>& list = getAttachedDatasForModif<T>();
    list.reserveMore(1);
    data = new RVMesh3DAttachedData<T>(id, attachType);
    list.push_back(data);
    return data;
}
